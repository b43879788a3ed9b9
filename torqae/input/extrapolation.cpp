// Extrapolation - the resolution limit of the run and the missing reflections filled in up to it.
#include "torqae/input/extrapolation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/fixed_format.hpp"
#include "common/lattice_centring.hpp"
#include "common/numeric.hpp"
#include "common/reflection_count.hpp"
#include "common/reflection_symmetry.hpp"
#include "torqae/core/run_messages.hpp"
#include "torqae/input/reflection_input.hpp"

namespace torqae {

namespace {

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
  const torqa::IndexImages images(table.operators);
  // A stray record that a short wavelength lets through, or a cell of thousands of A, can ask
  // for more reflections than the storage holds; where the cell, the resolution and the group
  // surely give that many, the run ends before the walk over the box instead of after it.
  if (images.whole() && torqa::fewest_unique_reflections(table.unit_cell, images.rotations(), lattice, e) +
                                static_cast<double>(kMapScratchEntries) >
                            static_cast<double>(c.capacity)) {
    fail_too_many_reflections();
  }

  auto hc = c.h(), kc = c.k(), lc = c.l();
  std::int64_t m = n_measured;
  std::int64_t pointer = 1;
  for (std::int32_t l = 0; l <= lb; ++l) {
    for (std::int32_t k = (l == 0 ? 0 : -kb); k <= kb; ++k) {
      for (std::int32_t h = (k == 0 && l == 0 ? 1 : -hb); h <= hb; ++h) {
        if (torqa::centring_forbids(lattice, h, k, l)) continue;
        const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
        const torqa::MillerIndex index = {h, k, l};
        // Only the representative of its equivalents: no equivalent comes after it.
        bool representative = true;
        for (std::size_t s = 1; s < images.size(); ++s) {
          if (torqa::index_order_greater(torqa::canonical_index(images.image(s, index, torqa::ImageRounding::Nearest)).index, index)) {
            representative = false;
            break;
          }
        }
        if (!representative) continue;
        // The merged list is sorted the same way: walk it in step with the loop.
        auto measured = [&](std::int64_t e) {
          const size_t j = static_cast<size_t>(e);
          return torqa::MillerIndex{hc[j], kc[j], lc[j]};
        };
        while (pointer <= n_measured && torqa::index_order_greater(index, measured(pointer))) ++pointer;
        if (pointer <= n_measured && measured(pointer) == index) continue;
        const ReflectionSymmetry sym = reflection_symmetry(index, images);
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
