// Owned reflection columns for the phasing tests - vectors behind a phasing-column view.
#pragma once
#include <vector>

#include "torqae/phasing/phasing_columns.hpp"

namespace torqae_test {

// n_total entries of every column, missing values by default, and the view over them.
struct OwnedColumns {
  std::vector<int> h, k, l, flags;
  std::vector<float> fa, sig_fa, alpha, f_native, sig_f, f_heavy, phi_heavy, phase, fom, s2, sqrt_eps, e_calc, e_fa,
      e_native, work_phase, map_a, map_b, centric_phase, retained_fom, retained_phase, reference_phase;

  OwnedColumns(int n_measured, int n_total) : n_measured_(n_measured), n_total_(n_total) {
    size_t n = static_cast<size_t>(n_total);
    for (auto* v : {&h, &k, &l, &flags}) v->assign(n, 0);
    for (auto* v : {&fa, &sig_fa, &alpha, &f_native, &sig_f, &f_heavy, &e_calc, &e_fa, &e_native, &map_a, &map_b,
                    &centric_phase, &retained_fom}) {
      v->assign(n, -99.0f);
    }
    for (auto* v : {&phi_heavy, &phase, &work_phase, &retained_phase, &reference_phase}) v->assign(n, -999.0f);
    fom.assign(n, 0.0f);
    s2.assign(n, 0.1f);
    sqrt_eps.assign(n, 1.0f);
  }

  torqae::PhasingColumns view() {
    torqae::PhasingColumns c;
    c.n_measured = n_measured_;
    c.n_total = n_total_;
    c.h = h;
    c.k = k;
    c.l = l;
    c.flags = flags;
    c.fa = fa;
    c.sig_fa = sig_fa;
    c.alpha = alpha;
    c.f_native = f_native;
    c.sig_f = sig_f;
    c.f_heavy = f_heavy;
    c.phi_heavy = phi_heavy;
    c.phase = phase;
    c.fom = fom;
    c.s2 = s2;
    c.sqrt_eps = sqrt_eps;
    c.e_calc = e_calc;
    c.e_fa = e_fa;
    c.e_native = e_native;
    c.work_phase = work_phase;
    c.map_a = map_a;
    c.map_b = map_b;
    c.centric_phase = centric_phase;
    c.retained_fom = retained_fom;
    c.retained_phase = retained_phase;
    c.reference_phase = reference_phase;
    return c;
  }

 private:
  int n_measured_, n_total_;
};

// A profile whose value is `cc` at every resolution (point scale 10).
inline std::vector<float> flat_profile(float cc) {
  std::vector<float> p(67, 0.0f);
  p[0] = 10.0f;
  for (size_t j = 1; j <= 11; ++j) p[j] = cc;
  p[12] = 100.0f * cc;
  return p;
}

}  // namespace torqae_test
