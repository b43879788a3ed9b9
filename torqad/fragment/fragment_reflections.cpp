// Search reflections of the fragment search - the selected reflections with one block per symmetry operator.
#include "torqad/fragment/fragment_reflections.hpp"

#include "common/index_images.hpp"
#include "torqad/fragment/turn_table.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace torqad {

void select_search_reflections(const UniqueReflectionColumns& refl,
                               const std::vector<torqa::SymmetryOperator>& ops, float e_limit,
                               float d_limit, FragmentReflections& out) {
  // d is negative for a centric reflection, so the limit is compared against its absolute value.
  auto qualifies = [&](std::int32_t i) { return std::fabs(refl.d[i]) >= d_limit; };
  auto strong = [&](std::int32_t i) {
    return refl.e[i] >= e_limit * std::fabs(refl.sqrt_multiplicity[i]);
  };
  std::int32_t n_strong = 0, n_search = 0;
  // This first pass only counts, so every array below can be sized exactly before it is filled.
  // The reflection columns are 1-based, i = 1..n.
  for (std::int32_t i = 1; i <= refl.n; ++i) {
    if (!qualifies(i)) continue;
    ++n_search;
    if (strong(i)) ++n_strong;
  }
  const auto n_ops = static_cast<std::int32_t>(ops.size());
  // For example, 200 search reflections and 4 operators give 800 blocks.
  const std::size_t blocks = static_cast<std::size_t>(n_search) * static_cast<std::size_t>(n_ops);
  out.n_ops = n_ops;
  out.n_strong = n_strong;
  out.n_search = n_search;
  out.e.assign(static_cast<std::size_t>(n_search), 0.0f);
  out.shift.assign(blocks, 0);
  out.rh.assign(blocks, 0.0f);
  out.rk.assign(blocks, 0.0f);
  out.rl.assign(blocks, 0.0f);
  out.a.assign(blocks, 0.0f);
  out.b.assign(blocks, 0.0f);

  const torqa::IndexImages images(ops);
  std::size_t r = 0;
  // Pass 0 takes the strong reflections and pass 1 the weak ones. The first n_strong entries are
  // then exactly those that rotation_score and translation_target read.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t i = 1; i <= refl.n; ++i) {
      if (!qualifies(i) || strong(i) != (pass == 0)) continue;
      const torqa::MillerIndex index{refl.h[i], refl.k[i], refl.l[i]};
      out.e[r] = refl.e[i];
      for (std::int32_t j = 0; j < n_ops; ++j) {
        const auto op = static_cast<std::size_t>(j);
        const std::size_t b = r * static_cast<std::size_t>(n_ops) + op;
        // Block 0, the identity, keeps the shift 0 set by assign above.
        if (j > 0) out.shift[b] = turn_index(10000.0f * images.phase_shift(op, index));
        // The image in ten-thousandths, so that t . (h R) is a phase in ten-thousandths of a turn.
        const torqa::RealIndex image = images.real_image(op, index);
        out.rh[b] = 10000.0f * image[0];
        out.rk[b] = 10000.0f * image[1];
        out.rl[b] = 10000.0f * image[2];
      }
      // Both passes apply the same qualifies test, so r ends equal to n_search.
      ++r;
    }
  }

  // The observed side of every correlation coefficient, summed in double.
  double sum = 0, sum2 = 0;
  for (float e : out.e) {
    sum += e;
    sum2 += static_cast<double>(e) * e;
  }
  out.sum_e = static_cast<float>(sum);
  // For E values 1 and 3: N = 2, sum = 4, sum2 = 10, giving 2*10 - 16 = 4. The spread is 0 when
  // all E values are equal, and correlation_percent then returns no value.
  out.spread_e = static_cast<float>(static_cast<double>(n_search) * sum2 - sum * sum);
}

}  // namespace torqad
