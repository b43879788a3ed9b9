// Fragment scores - rotation score, per-operator structure factors, translation target and fragment CC.
#include "torqad/fragment/fragment_scores.hpp"

#include <cmath>
#include <cstddef>

namespace torqad {

namespace {

// The fragment's structure factor for one rotated index, without translation part.
inline void fragment_sum(const FragmentPositions& atoms, float rh, float rk, float rl,
                         const TurnTable& table, float& a, float& b) {
  float sa = 0, sb = 0;
  for (std::int32_t i = 0; i < atoms.n_atoms; ++i) {
    // Because rh, rk and rl are stored times 10000, this dot product is the phase in
    // ten-thousandths of a turn, and turn_index makes it the index into the table.
    const std::int32_t m = turn_index(atoms.x[i] * rh + atoms.y[i] * rk + atoms.z[i] * rl);
    sa += atoms.weight[i] * table.cos(m);
    sb += atoms.weight[i] * table.sin(m);
  }
  a = sa;
  b = sb;
}

// F(h, t) of search reflection r: the operator parts turned by the phase of t.
inline void shifted_sum(const FragmentReflections& refl, std::size_t r,
                        const std::array<float, 3>& t, const TurnTable& table, float& a,
                        float& b) {
  const std::size_t first = r * static_cast<std::size_t>(refl.n_ops);
  const std::size_t last = first + static_cast<std::size_t>(refl.n_ops);
  float sa = 0, sb = 0;
  // The n_ops blocks of reflection r lie consecutively, from first to last.
  for (std::size_t q = first; q < last; ++q) {
    const std::int32_t m = turn_index(t[0] * refl.rh[q] + t[1] * refl.rk[q] + t[2] * refl.rl[q]);
    const float c = table.cos(m), s = table.sin(m);
    // Each operator part A + iB is multiplied by cos + i sin of the phase of t.
    sa += refl.a[q] * c - refl.b[q] * s;
    sb += refl.a[q] * s + refl.b[q] * c;
  }
  a = sa;
  b = sb;
}

}  // namespace

float rotation_score(const FragmentReflections& refl, const FragmentPositions& atoms,
                     float sine_weight, const TurnTable& table) {
  float score = 0;
  const auto n_ops = static_cast<std::size_t>(refl.n_ops);
  // Only the first n_strong reflections count here, and the selection puts the strong ones first.
  for (std::size_t r = 0; r < static_cast<std::size_t>(refl.n_strong); ++r) {
    float sum = 0;
    for (std::size_t q = r * n_ops; q < (r + 1) * n_ops; ++q) {
      float a, b;
      fragment_sum(atoms, refl.rh[q], refl.rk[q], refl.rl[q], table, a, b);
      // With sine_weight 1 this is A^2 + B^2, the full |F|^2.
      sum += a * a + sine_weight * b * b;
    }
    const float e = refl.e[r];
    // The rotation score weights by E^2, whereas translation_target weights by E alone.
    score += e * e * sum;
  }
  return score;
}

void operator_structure_factors(FragmentReflections& refl, const FragmentPositions& atoms,
                                const TurnTable& table) {
  const auto n_ops = static_cast<std::size_t>(refl.n_ops);
  // Every search reflection is filled, weak ones included, because fragment_cc and block_cc read
  // all n_search reflections. This must run before translation_target, fragment_cc and block_cc,
  // which read a and b.
  for (std::size_t r = 0; r < static_cast<std::size_t>(refl.n_search); ++r) {
    for (std::size_t j = 0; j < n_ops; ++j) {
      const std::size_t q = r * n_ops + j;
      float a, b;
      fragment_sum(atoms, refl.rh[q], refl.rk[q], refl.rl[q], table, a, b);
      // The identity block has shift 0 and needs no turn.
      if (j > 0) {
        // The operator's translation turns its part by 2 pi h.t_j.
        const float c = table.cos(refl.shift[q]), s = table.sin(refl.shift[q]);
        // The old a is kept in ta because the new b still needs it.
        const float ta = a * c - b * s;
        b = a * s + b * c;
        a = ta;
      }
      refl.a[q] = a;
      refl.b[q] = b;
    }
  }
}

float translation_target(const FragmentReflections& refl, const std::array<float, 3>& t,
                         float sine_weight, const TurnTable& table) {
  float target = 0;
  for (std::size_t r = 0; r < static_cast<std::size_t>(refl.n_strong); ++r) {
    float a, b;
    shifted_sum(refl, r, t, table, a, b);
    // Only the strong reflections are summed here, while fragment_cc uses all of them.
    target += refl.e[r] * (a * a + sine_weight * b * b);
  }
  return target;
}

std::optional<float> correlation_percent(double n, double sum_xy, double sum_x, double sum_y,
                                         double sum_yy, double spread_x) {
  const double denominator = (n * sum_yy - sum_y * sum_y) * spread_x;
  // The negated test also rejects a NaN denominator.
  if (!(denominator > 0)) return std::nullopt;
  // For x = (1,2,3) and y = (2,4,6): n = 3, Sxy = 28, Sx = 6, Sy = 12, Syy = 56 and spread_x = 6.
  // The numerator is 84 - 72 = 12 and the denominator (168 - 144) * 6 = 144, so the result is 100
  // * 12 / 12 = 100.
  return static_cast<float>(100.0 * (n * sum_xy - sum_x * sum_y) / std::sqrt(denominator));
}

std::optional<float> fragment_cc(const FragmentReflections& refl, const std::array<float, 3>& t,
                                 float sine_weight, const TurnTable& table) {
  double sum_ef = 0, sum_f = 0, sum_ff = 0;
  for (std::size_t r = 0; r < static_cast<std::size_t>(refl.n_search); ++r) {
    float a, b;
    shifted_sum(refl, r, t, table, a, b);
    const float f = std::sqrt(a * a + sine_weight * b * b);
    sum_ef += static_cast<double>(refl.e[r]) * f;
    sum_f += f;
    sum_ff += static_cast<double>(f) * f;
  }
  // sum_e and spread_e come from the selection. They stay valid only while refl.e is unchanged.
  return correlation_percent(refl.n_search, sum_ef, refl.sum_e, sum_f, sum_ff, refl.spread_e);
}

std::optional<float> block_cc(const FragmentReflections& refl, float sine_weight) {
  // Each block pairs E with its own |F|, so every E is counted n_ops times and its sums are
  // rebuilt here.
  double sum_ef = 0, sum_e = 0, sum_ee = 0, sum_f = 0, sum_ff = 0;
  const auto n_ops = static_cast<std::size_t>(refl.n_ops);
  for (std::size_t r = 0; r < static_cast<std::size_t>(refl.n_search); ++r) {
    const double e = refl.e[r];
    for (std::size_t q = r * n_ops; q < (r + 1) * n_ops; ++q) {
      const float f = std::sqrt(refl.a[q] * refl.a[q] + sine_weight * refl.b[q] * refl.b[q]);
      sum_ef += e * f;
      sum_e += e;
      sum_ee += e * e;
      sum_f += f;
      sum_ff += static_cast<double>(f) * f;
    }
  }
  // For example, 100 reflections and 4 operators give 400 pairs.
  const double n = static_cast<double>(refl.n_search) * static_cast<double>(n_ops);
  // The spread passes through float, just as refl.spread_e is stored.
  const double spread_e = static_cast<double>(static_cast<float>(n * sum_ee - sum_e * sum_e));
  return correlation_percent(n, sum_ef, sum_e, sum_f, sum_ff, spread_e);
}

}  // namespace torqad
