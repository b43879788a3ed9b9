// Extrapolation - the resolution limit of the run and the missing reflections filled in up to it.
#include "torqae/input/extrapolation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/fixed_format.hpp"
#include "common/lattice_centring.hpp"
#include "common/numeric.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/input/reflection_input.hpp"

namespace torqae {

namespace {

// Order of the list: l first, then k, then h.
bool before(std::int32_t h1, std::int32_t k1, std::int32_t l1, std::int32_t h2, std::int32_t k2, std::int32_t l2) {
  if (l1 != l2) return l1 < l2;
  if (k1 != k2) return k1 < k2;
  return h1 < h2;
}

// A count right-aligned in its field, or written whole when the field cannot hold it: a strong
// extrapolation with a large -l adds millions of reflections.
std::string count_in_field(std::int64_t count, int width) {
  const std::string whole = std::to_string(count);
  return whole.size() >= static_cast<size_t>(width) ? whole : torqa::format_int(count, width);
}

}  // namespace

float extrapolation_limit(float e_switch, float d_min) {
  float e = e_switch;
  if (e <= 0.0f) e = d_min + 0.2f;
  return std::max(e, std::min(d_min, 0.5f));
}

AddedReflections add_missing_reflections(ReflectionColumns& c, std::int64_t n_measured, const CellSymmetryTable& table,
                                         float d_min, float e) {
  AddedReflections added;
  const torqa::LatticeType lattice = torqa::lattice_type(torqa::nint(table.latt()));
  const std::int32_t hb = torqa::nint(table.word(kWordA) / e + 0.5f);
  const std::int32_t kb = torqa::nint(table.word(kWordA + 1) / e + 0.5f);
  const std::int32_t lb = torqa::nint(table.word(kWordA + 2) / e + 0.5f);
  if (hb > kMaxIndex || kb > kMaxIndex || lb > kMaxIndex) {
    stop_run(" ** Extrapolation limit needs reflection indices beyond 1999 - increase -e **\n\n");
  }
  const float near_limit = d_min + 0.2f;
  const int n_ops = table.operator_count();
  std::vector<torqa::SymmetryOperator> ops;
  for (int s = 1; s < n_ops; ++s) ops.push_back(table.symmetry_operator(s));

  auto hc = c.h(), kc = c.k(), lc = c.l();
  std::int64_t m = n_measured;
  std::int64_t pointer = 1;
  for (std::int32_t l = 0; l <= lb; ++l) {
    for (std::int32_t k = (l == 0 ? 0 : -kb); k <= kb; ++k) {
      for (std::int32_t h = (k == 0 && l == 0 ? 1 : -hb); h <= hb; ++h) {
        if (torqa::centring_forbids(lattice, h, k, l)) continue;
        const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
        // Only the representative of its equivalents: no equivalent comes after it.
        bool representative = true;
        for (const auto& op : ops) {
          std::int32_t h2 = torqa::nint(fh * op.r(0, 0) + fk * op.r(1, 0) + fl * op.r(2, 0));
          std::int32_t k2 = torqa::nint(fh * op.r(0, 1) + fk * op.r(1, 1) + fl * op.r(2, 1));
          std::int32_t l2 = torqa::nint(fh * op.r(0, 2) + fk * op.r(1, 2) + fl * op.r(2, 2));
          if (l2 < 0 || (l2 == 0 && k2 < 0) || (l2 == 0 && k2 == 0 && h2 < 0)) {
            h2 = -h2;
            k2 = -k2;
            l2 = -l2;
          }
          if (before(h, k, l, h2, k2, l2)) {
            representative = false;
            break;
          }
        }
        if (!representative) continue;
        // The merged list is sorted the same way: walk it in step with the loop.
        while (pointer <= n_measured &&
               before(hc[static_cast<size_t>(pointer)], kc[static_cast<size_t>(pointer)], lc[static_cast<size_t>(pointer)],
                      h, k, l)) {
          ++pointer;
        }
        if (pointer <= n_measured && hc[static_cast<size_t>(pointer)] == h && kc[static_cast<size_t>(pointer)] == k &&
            lc[static_cast<size_t>(pointer)] == l) {
          continue;
        }
        const ReflectionSymmetry sym = reflection_symmetry(h, k, l, table);
        if (sym.absent) continue;
        const float s2 = table.inverse_d_squared(fh, fk, fl);
        if (!(s2 > 0.0f)) continue;
        const float d = 1.0f / std::sqrt(s2);
        if (d < e) continue;
        if (d >= near_limit) {
          ++added.near;
        } else {
          ++added.beyond;
        }
        if (m + 1 + kMapScratchEntries > c.capacity) fail_too_many_reflections();
        const size_t i = static_cast<size_t>(++m);
        hc[i] = h;
        kc[i] = k;
        lc[i] = l;
        c.flags()[i] = 0;
        for (auto& column : c.reals) static_cast<std::span<float>>(column)[i] = 0.0f;
        c[RealColumn::phase][i] = kMissingPhase;
        c[RealColumn::work_phase][i] = kMissingPhase;
        c[RealColumn::retained_phase][i] = kMissingPhase;
        c[RealColumn::s2][i] = s2;
        c[RealColumn::sqrt_eps][i] = std::sqrt(static_cast<float>(sym.epsilon));
        c[RealColumn::centric_phase][i] = sym.centric_phase;
      }
    }
  }
  added.n_total = m;
  return added;
}

std::string added_reflections_line(const AddedReflections& added, float d_min, float e) {
  const float near_limit = d_min + 0.2f;
  return count_in_field(added.near, 6) + " reflections with d >" + torqa::format_fixed(near_limit, 6, 3) + " and" +
         count_in_field(added.beyond, 7) + " in range" + torqa::format_fixed(near_limit, 7, 3) + " > d >" +
         torqa::format_fixed(std::min(e, near_limit), 6, 3) + " added";
}

}  // namespace torqae
