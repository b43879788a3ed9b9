// Heavy-atom structure factors and starting phases - the substructure's structure factors, the enantiomorph, and the first phases and weights.
#include "torqae/phasing/starting_phases.hpp"

#include <algorithm>
#include <cmath>

#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqae/phasing/weight_functions.hpp"

namespace torqae {

namespace {

bool is_centric(float centric_phase) { return is_present(centric_phase); }
}  // namespace

FaSigmaColumns fa_sigma_columns(const PhasingColumns& c) { return {c.n_measured, c.fa, c.e_fa, c.sig_fa}; }

void scale_fa_sigmas(const FaSigmaColumns& c) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    // An FA smaller than 0.0001 in magnitude counts as unmeasured, so its sigma is set to the
    // missing marker whatever it held.
    if (std::fabs(c.fa[r]) < 0.0001f) {
      c.sig_fa[r] = kMissingValue;
    } else if (is_present(c.sig_fa[r])) {
      // Multiplying by E(FA)/FA puts sigma on the normalised scale. For example, FA 50, E(FA) 1.5
      // and sigma 5 give 5 * 1.5 / 50 = 0.15.
      c.sig_fa[r] = c.sig_fa[r] * c.e_fa[r] / std::max(c.fa[r], 0.0001f);
    }
  }
}

bool invert_substructure(std::span<torqa::SymmetryOperator> operators, float latt, std::span<float> x,
                         std::span<float> y, std::span<float> z, int n_sites) {
  // With t = (1, 1, 1) every coordinate becomes 1 - x. This is the plain inversion, shifted by a
  // whole cell.
  std::array<float, 3> t{1.0f, 1.0f, 1.0f};
  int screw = 0;
  // Operator 0 is skipped. The screw order comes from the z translations of the others: a
  // translation near 1/3 gives 3 and one near 1/4 gives 4. A later operator overrides an earlier
  // one.
  for (size_t o = 1; o < operators.size(); ++o) {
    float t3 = operators[o].translation[2];
    if (std::fabs(t3 - 0.3333f) < 0.02f) screw = 3;
    if (std::fabs(t3 - 0.25f) < 0.02f) screw = 4;
  }
  int lattice = torqa::nint(latt);
  size_t n_ops = operators.size();
  bool converted = false;
  // Only the lattice code -1 together with a detected screw changes the operators. Every
  // translation component of operators 1..n becomes 1 - t, so 1/3 turns into 2/3 and 1/4 into 3/4.
  if (screw != 0 && lattice == -1) {
    for (size_t o = 1; o < n_ops; ++o) {
      for (float& v : operators[o].translation) v = 1.0f - v;
    }
    converted = true;
  } else if (screw == 4) {
    // Body- and face-centred groups with 4-fold screws keep their operators; the centre of
    // inversion that maps the group onto itself lies off the origin.
    if (lattice == -2 && n_ops == 4) t = {1.0f, 0.5f, 1.0f};
    // These cases keep the operators but move the inversion point. For lattice code -2, 4
    // operators give t = (1, 0.5, 1) and 8 operators give t = (1, 0.5, 0.25). For lattice code -4
    // with 24 operators, t is (0.25, 0.25, 0.25).
    if (lattice == -2 && n_ops == 8) t = {1.0f, 0.5f, 0.25f};
    if (lattice == -4 && n_ops == 24) t = {0.25f, 0.25f, 0.25f};
  }
  // Each site becomes t - coordinate. For example, y = 0.1 becomes 0.4 when t[1] is 0.5, and 0.9
  // when t[1] is 1.
  for (int i = 0; i < n_sites; ++i) {
    size_t s = static_cast<size_t>(i);
    x[s] = t[0] - x[s];
    y[s] = t[1] - y[s];
    z[s] = t[2] - z[s];
  }
  // True only when the operators were rewritten in place. The sites are inverted in every case.
  return converted;
}

void report_enantiomorph(const torqa::Printer& out) {
  out.both(" ** Space group converted to enantiomorph **");
  out.both("");
}

std::int64_t expand_sites(std::span<float> x, std::span<float> y, std::span<float> z, std::span<float> weight,
                          std::int64_t n_sites, std::span<const torqa::SymmetryOperator> operators) {
  std::int64_t n_ops = static_cast<std::int64_t>(operators.size());
  // The list can grow only as far as the shortest of the four columns.
  std::int64_t capacity = static_cast<std::int64_t>(std::min({x.size(), y.size(), z.size(), weight.size()}));
  // Each site gains n_ops - 1 images, so the list ends at n_sites * n_ops. For example, 10 sites
  // and 8 operators need 80 entries. This is checked before anything is written.
  if (n_sites * n_ops > capacity) {
    throw torqa::ProgramError(" ** Too many heavy atom sites: " + std::to_string(n_sites) + " sites x " +
                              std::to_string(n_ops) + " operators exceed " + std::to_string(capacity) + " **");
  }
  // Originals stay in 0..n_sites-1, and the images are appended from n_sites on, grouped by their
  // source site.
  std::int64_t end = n_sites;
  for (std::int64_t i = 0; i < n_sites; ++i) {
    size_t s = static_cast<size_t>(i);
    // Operator 0 is skipped because the original site already stands in its place.
    for (std::int64_t o = 1; o < n_ops; ++o) {
      std::array<float, 3> image = torqa::apply(operators[static_cast<size_t>(o)], {x[s], y[s], z[s]});
      size_t e = static_cast<size_t>(end++);
      x[e] = image[0];
      y[e] = image[1];
      z[e] = image[2];
      weight[e] = weight[s];
    }
  }
  // For example, 3 sites under 4 operators return 12.
  return end;
}

HeavyAtomColumns heavy_atom_columns(const PhasingColumns& c) {
  return {c.n_measured, c.h, c.k, c.l, c.f_heavy, c.phi_heavy, c.fom, c.phase};
}

void heavy_atom_structure_factors(const HeavyAtomColumns& c, std::span<const float> x, std::span<const float> y,
                                  std::span<const float> z, std::span<const float> weight, std::int64_t n_expanded) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    // Weight and phase are cleared for every reflection here, before anything else sets them.
    c.fom[r] = 0.0f;
    c.phase[r] = kMissingPhase;
    float h = static_cast<float>(c.h[r]), k = static_cast<float>(c.k[r]), l = static_cast<float>(c.l[r]);
    float a = 0.0f, b = 0.0f;
    for (std::int64_t s = 0; s < n_expanded; ++s) {
      size_t q = static_cast<size_t>(s);
      // The angle is 2 pi (hx + ky + lz), and A and B sum the weighted cosines and sines over all
      // expanded sites.
      float angle = torqa::kTwoPiSixFigures * (h * x[q] + k * y[q] + l * z[q]);
      a += weight[q] * std::cos(angle);
      b += weight[q] * std::sin(angle);
    }
    c.f_heavy[r] = std::sqrt(a * a + b * b);
    // For example, one site of weight 1 at x = 0.25 and h = 1 gives angle pi/2, so A = 0 and B =
    // 1. That yields F = 1 and phi = 90.
    c.phi_heavy[r] = reduce_degrees(torqa::kDegreesPerRadian * std::atan2(b, a));
  }
}

void report_overall_cc(const torqa::Printer& out, float cc_percent) {
  out.both(" Overall CC between Eobs (from delF) and Ecalc (from heavy atoms) =" +
           torqa::format_fixed(cc_percent, 6, 2) + "%");
  out.both("");
  // A CC of exactly 0 already draws the warning.
  if (cc_percent <= 0.0f) {
    out.both("          ** Heavy atom solution almost certainly wrong! **");
    out.both("");
  }
}

FaPhaseColumns fa_phase_columns(const PhasingColumns& c) {
  return {c.n_measured, c.e_calc, c.e_fa, c.sig_fa, c.s2, c.phi_heavy, c.alpha, c.centric_phase, c.fom, c.phase};
}

void starting_phases_from_fa(const FaPhaseColumns& c, std::span<const float> profile, int alpha_kind) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    float ec = c.e_calc[r], eo = c.e_fa[r];
    // Reflections that are too weak on either side, E(calc) < 0.2 or E(FA) < 0.3, get weight 0 and
    // no phase.
    if (ec < 0.2f || eo < 0.3f) {
      c.fom[r] = 0.0f;
      c.phase[r] = kMissingPhase;
      continue;
    }
    float cc = std::max(profile_value(profile, c.s2[r]), 0.001f);
    // d is sqrt(cc) + 0.1, capped at 0.9 so that 1 - d*d stays at least 0.19. For example, cc 0.25
    // gives d 0.6.
    float d = std::min(std::sqrt(cc) + 0.1f, 0.9f);
    float sigma = c.sig_fa[r];
    // For example, d 0.6 and sigma 0 give q = 0.6 / 0.64 = 0.9375. A larger sigma lowers q.
    float q = d / ((1.0f - d * d) * std::sqrt(1.0f + sigma * sigma));
    // Adding 720 keeps the fmod result in 0..360 for sums down to -720.
    c.phase[r] = std::fmod(720.0f + c.phi_heavy[r] + c.alpha[r], 360.0f);
    float x = eo * q;
    // With E(FA) 2 and q 0.9375, x is 1.875. For alpha_kind 1 it is further multiplied by 1.25 *
    // E(calc).
    if (alpha_kind == 1) x = x * 1.25f * ec;
    c.fom[r] = is_centric(c.centric_phase[r]) ? centric_weight(x) : acentric_weight(x);
  }
}

HeavyAtomPhaseColumns heavy_atom_phase_columns(const PhasingColumns& c) {
  return {c.n_measured, c.s2, c.e_native, c.e_calc, c.centric_phase, c.phi_heavy, c.fom, c.phase, c.map_a};
}

void include_heavy_atoms(const HeavyAtomPhaseColumns& c, std::span<const float> profile) {
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    // The floor of 0.0001 is lower than the 0.001 used for the FA phases.
    float cc = std::max(profile_value(profile, c.s2[r]), 0.0001f);
    float d = std::min(std::sqrt(cc) + 0.1f, 0.9f);
    // For example, d 0.6, E(native) 2 and E(calc) 1 give x = 1.25 * 0.6 * 2 / 0.64 = 2.34.
    float x = 1.25f * d * c.e_native[r] * c.e_calc[r] / (1.0f - d * d);
    float m = is_centric(c.centric_phase[r]) ? centric_weight(x) : acentric_weight(x);
    // The current phase, with its weight, and the heavy-atom phase, with weight m, go through
    // add_phase. The result's weight replaces fom.
    const PhaseSum sum = add_phase(phase_term(c.fom[r], c.phase[r]), m, c.phi_heavy[r]);
    c.fom[r] = sum.weight();
    // A combined weight of 0.0001 or less leaves phase 0, since atan2 of a near-zero sum has no
    // meaning.
    c.phase[r] = c.fom[r] > 0.0001f ? reduce_degrees(torqa::kDegreesPerRadian * std::atan2(sum.b, sum.a)) : 0.0f;
    // m is kept in heavy_weight whether or not it changed the combined phase.
    c.heavy_weight[r] = m;
  }
}

CifWeightColumns cif_weight_columns(const PhasingColumns& c) {
  return {c.n_measured, c.s2, c.e_native, c.centric_phase, c.fom};
}

void cif_phase_weights(const CifWeightColumns& c, std::span<const float> e_calc_cif, std::span<const float> profile,
                       bool cap_mean) {
  float sum = 0.0f;
  for (int i = 0; i < c.n_measured; ++i) {
    size_t r = static_cast<size_t>(i);
    // A perfect correlation would make the weight argument infinite.
    float cc = std::clamp(profile_value(profile, c.s2[r]), 0.0001f, 0.9999f);
    float sigma_a = std::sqrt(cc);
    float x = 2.0f * c.e_native[r] * e_calc_cif[r] * sigma_a / (1.0f - sigma_a * sigma_a);
    // Centric reflections pass 2x. Because centric_weight computes tanh(y/2), this gives tanh(x).
    c.fom[r] = is_centric(c.centric_phase[r]) ? centric_weight(2.0f * x) : acentric_weight(x);
    sum += c.fom[r];
  }
  // Skipping when there are no reflections avoids dividing the sum by zero.
  if (!cap_mean || c.n_measured == 0) return;
  float mean = sum / static_cast<float>(c.n_measured);
  // A mean of 0.3 or more is scaled to exactly 0.3, keeping the ratios between weights. For
  // example, a mean of 0.6 gives scale 0.5.
  if (mean >= 0.3f) {
    float scale = 0.3f / mean;
    for (int i = 0; i < c.n_measured; ++i) c.fom[static_cast<size_t>(i)] *= scale;
  }
}

}  // namespace torqae
