// Search driver - tries until one passes the CC acceptance test, with the Try line and the scores.
#include "torqad/search/search.hpp"

#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "torqad/search/patfom.hpp"
#include "torqad/search/reflection_preparation.hpp"
#include "torqad/core/cpu_timers.hpp"
#include "torqad/core/result_files.hpp"
#include "torqad/core/stop_request.hpp"

#include <cmath>
#include <cstdint>

namespace torqad {

using torqa::format_fixed;

namespace {

// Weighted correlation coefficient in percent of the six sums.
struct CorrelationSums {
  // Running sums of a weighted Pearson correlation: total weight, then the weighted sums of eo,
  // ec, eo², ec² and eo·ec.
  double w = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;

  void add(double weight, double eo, double ec) {
    w += weight;
    x += weight * eo;
    y += weight * ec;
    xx += weight * eo * eo;
    yy += weight * ec * ec;
    xy += weight * eo * ec;
  }

  // r = (w·Σxy − Σx·Σy) / sqrt((w·Σyy − Σy²)(w·Σxx − Σx²)), in percent. For example, the
  // unit-weight points (1,1) and (2,2) give w=2, x=y=3, xx=yy=xy=5, so the numerator is 1, d is 1
  // and the result is 100.
  float percent() const {
    double d = (w * yy - y * y) * (w * xx - x * x);
    // An empty or degenerate set (no weak reflections, all amplitudes equal) gives 0.
    if (d <= 1e-8) d = 1e-8;
    return static_cast<float>(100.0 * (w * xy - x * y) / std::sqrt(d));
  }
};

// PLOP counts as given when its word rounds to a nonzero magnitude; either sign counts.
bool plop_given(const ParameterBlock& par) { return torqa::nint(std::fabs(par.word(kWordPlopCount))) != 0; }

// Writes the same line to the console and the listing. The last column is the best final CC when
// PLOP is given, and the best PATFOM otherwise.
void print_try_line(const RunState& run, const ParameterBlock& par, const torqa::Printer& out, float best_all,
                    float best_weak) {
  std::string line = " Try" + torqa::format_int(run.try_number, 6) + ", CC All/Weak" + format_fixed(run.cc_all, 6, 2) +
                     " /" + format_fixed(run.cc_weak, 6, 2) + ", best" + format_fixed(best_all, 6, 2) + " /" +
                     format_fixed(best_weak, 6, 2) + ", best ";
  if (plop_given(par)) {
    line += "final CC" + format_fixed(run.best_final_cc, 6, 2);
  } else {
    line += "PATFOM" + format_fixed(run.best_patfom, 6, 2);
  }
  out.to_console(line);
  out.to_listing(line);
}

}  // namespace

TryScores score_try(const ReflectionArrays& r, std::int32_t n_reflections, float ccwt) {
  const float* eo = r.reals(kArrE);
  const float* sig = r.reals(kArrSigma);
  const float* a = r.reals(kArrCalcA);
  const float* b = r.reals(kArrCalcB);
  // A zero in array 2 marks a weak reflection; only those reflections enter the weak sums.
  const std::int32_t* strong = r.ints(kArrChain);
  const double g = ccwt;
  CorrelationSums all, weak;
  for (std::int32_t i = 1; i <= n_reflections; ++i) {
    // CCWT keeps the weight finite for small sigma. For example, sigma 0.1 and ccwt 0.01 give
    // 1/0.02 = 50.
    const double weight = 1.0 / (static_cast<double>(sig[i]) * sig[i] + g);
    const float ec = std::sqrt(a[i] * a[i] + b[i] * b[i]);
    all.add(weight, eo[i], ec);
    if (strong[i] == 0) weak.add(weight, eo[i], ec);
  }
  return {all.percent(), weak.percent()};
}

RunProgress run_search(Solver& s, const TrialRoutine& trial) {
  if (!prepare_reflections(s.refl, s.run, s.par, s.search, s.atoms, s.symmetry, s.cosine_weights, s.timers, s.clock,
                           s.out)) {
    return RunProgress::go_on;
  }
  RunState& run = s.run;
  ParameterBlock& par = s.par;
  for (;;) {
    if (trial(s) == RunProgress::ends) return RunProgress::ends;
    const TryScores scores = score_try(s.refl, run.n_reflections, par.word(kWordCcwt));
    run.cc_all = scores.all;
    run.cc_weak = scores.weak;
    // These bests include the current try, but best_cc itself is only stored after a rejection, so
    // the acceptance test below still compares against the best of the earlier tries.
    const float best_all = run.cc_all > run.best_cc ? run.cc_all : run.best_cc;
    const float best_weak = run.cc_weak > run.best_cc_weak ? run.cc_weak : run.best_cc_weak;
    print_try_line(run, par, s.out, best_all, best_weak);
    run.best_cc_weak = best_weak;

    // The try must reach CC minimum and come within DelCC of that earlier best. For example, best
    // 30, DelCC 0.5 and CC 29.6 pass, because 30.1 > 30.
    const bool accepted = run.cc_all >= par.word(kWordCcMin) && run.cc_all + par.word(kWordDelCc) > run.best_cc;
    if (accepted) {
      // Result files are written only for a strictly better CC, and never when PLOP is given.
      if (run.cc_all > run.best_cc && !plop_given(par)) {
        write_result_files(s.atoms, s.refl, run, par, s.saved, s.cell, s.site_images, s.clock, s.out);
      }
      if (par.word(kWordMindDistance) <= -0.1f) {
        switch_timer(s.timers, s.clock, TimerComponent::find);
        compute_patfom(s.atoms, s.refl, par, s.site_images, s.patterson, run, s.out);
      }
      return RunProgress::go_on;
    }

    // Until a PATFOM or an optimised CC is on record, every rejection eases the CC minimum.
    if (run.best_final_cc + run.best_patfom < 0.01f) par.word(kWordCcMin) -= 0.1f;
    // The progress check may end the run here; best_cc is updated only when it does not.
    if (progress_after_try(s.run, s.par, s.out) == RunProgress::ends) return RunProgress::ends;
    run.best_cc = best_all;
  }
}

}  // namespace torqad
