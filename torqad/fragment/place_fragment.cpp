// Fragment search start of a try (GROP) - orientation and translation search of a known fragment.
#include "torqad/fragment/place_fragment.hpp"

#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "torqad/fragment/fragment_reflections.hpp"
#include "torqad/fragment/fragment_scores.hpp"
#include "torqad/fragment/line_search.hpp"
#include "torqad/fragment/packing_test.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/core/stop_request.hpp"
#include "torqad/core/cpu_timers.hpp"

#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>

namespace torqad {

namespace {

constexpr float kNoScore = -9.0e9f;
// A rotation row counts as moved when its elements differ from the unit row by more than this.
constexpr float kMovedRow = 0.1f;

// The fragment and the separate work areas of one search, apart from the atom list.
struct FragmentWork {
  std::vector<float> ox, oy, oz;  // the fragment in orthogonal A around its centroid
  std::vector<float> weight;      // 10 Z x occupancy
  std::vector<float> rx, ry, rz;  // the orientation being scored, fractional
  std::vector<float> bx, by, bz;  // the best orientation so far, fractional, at the origin
  std::vector<float> px, py, pz;  // the placed fragment during the packing test
  PackingImages images;

  explicit FragmentWork(std::size_t n)
      : ox(n), oy(n), oz(n), weight(n), rx(n), ry(n), rz(n), bx(n), by(n), bz(n), px(n),
        py(n), pz(n) {}

  FragmentPositions rotated() const { return {rx.data(), ry.data(), rz.data(), weight.data(), size()}; }
  FragmentPositions best() const { return {bx.data(), by.data(), bz.data(), weight.data(), size()}; }
  std::int32_t size() const { return static_cast<std::int32_t>(ox.size()); }
};

// The orthogonal-to-fractional conversion x = f0 X, y = f1 X + f2 Y, z = f3 X + f4 Y + f5 Z.
using Fractionalisation = std::array<float, 6>;

// nor random orientations of the fragment; the one with the highest rotation score (the
// later one on a tie) goes to the best orientation.
void search_orientations(RunState& run, std::int32_t nor, const Fractionalisation& f,
                         const FragmentReflections& refl, float sine_weight,
                         const TurnTable& table, FragmentWork& work) {
  float best = 0;
  const std::size_t n = work.ox.size();
  for (std::int32_t o = 0; o < nor; ++o) {
    const float a1 = torqa::kTwoPiF * draw_generator1(run);
    const float a2 = torqa::kTwoPiF * draw_generator2(run);
    const float a3 = torqa::kTwoPiF * draw_generator3(run);
    const float c1 = std::cos(a1), s1 = std::sin(a1);
    const float c2 = std::cos(a2), s2 = std::sin(a2);
    const float c3 = std::cos(a3), s3 = std::sin(a3);
    for (std::size_t i = 0; i < n; ++i) {
      const float x = work.ox[i], y = work.oy[i], z = work.oz[i];
      // About X by a3, then about Y by a1, then about Z by a2.
      const float y1 = y * c3 - z * s3;
      const float z1 = y * s3 + z * c3;
      const float x2 = x * c1 + z1 * s1;
      const float z2 = z1 * c1 - x * s1;
      const float x3 = x2 * c2 - y1 * s2;
      const float y3 = x2 * s2 + y1 * c2;
      work.rx[i] = f[0] * x3;
      work.ry[i] = f[1] * x3 + f[2] * y3;
      work.rz[i] = f[3] * x3 + f[4] * y3 + f[5] * z2;
    }
    const float score = rotation_score(refl, work.rotated(), sine_weight, table);
    if (score >= best) {
      best = score;
      work.bx = work.rx;
      work.by = work.ry;
      work.bz = work.rz;
    }
  }
}

// Atoms 1 to n of the atom list take the given fractional positions.
void hand_over(AtomList& atoms, const std::vector<float>& x, const std::vector<float>& y,
               const std::vector<float>& z) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    atoms.x[i + 1] = x[i];
    atoms.y[i + 1] = y[i];
    atoms.z[i + 1] = z[i];
  }
}

// The fragment's atom count: the PDB atoms at the top of the atom list, which must fit in
// it four times over.
std::int32_t fragment_atom_count(const RunState& run) {
  const std::int64_t n = static_cast<std::int64_t>(kLM) - run.top_block_start + 1;
  if (n < 1) torqa::fail("GROP REQUIRES PDB FORMAT ATOMS");
  if (static_cast<std::int64_t>(kLM) < 4 * n) torqa::fail("ARRAY DIMENSION LM TOO SMALL");
  return static_cast<std::int32_t>(n);
}

void select_reflections_or_fail(const UniqueReflectionColumns& unique, const std::vector<torqa::SymmetryOperator>& ops,
                                float e_limit, float d_limit, FragmentReflections& refl) {
  try {
    select_search_reflections(unique, ops, e_limit, d_limit, refl);
  } catch (const std::bad_alloc&) {
    torqa::fail("NOT ENOUGH MEMORY TO ALLOCATE WORKING SPACE");
  } catch (const std::length_error&) {
    torqa::fail("NOT ENOUGH MEMORY TO ALLOCATE WORKING SPACE");
  }
}

// The first try shows how many strong reflections the search uses, and needs enough of them.
void report_selection(const torqa::Printer& out, std::int32_t n_strong, float e_limit, float d_used) {
  const std::string line = fragment_selection_line(n_strong, e_limit, d_used);
  out.to_console(line);
  out.to_listing("");
  out.to_listing(line);
  out.to_listing("");
  if (n_strong <= kFewestStrongReflections) torqa::fail("TOO FEW DATA FOR PRELIMINARY FRAGMENT SEARCH");
}

// The fragment from the top of the atom list into the work area (orthogonal coordinates and
// weights), and the type, occupancy and factor 1 of the result atoms 1 to n; returns the
// largest distance of a fragment atom from the centroid.
float load_fragment(AtomList& atoms, float* factor, std::int32_t top_block_start, FragmentWork& work) {
  float r_max_squared = 0;
  for (std::int32_t i = 0; i < work.size(); ++i) {
    const std::int32_t k = top_block_start + i;
    const auto slot = static_cast<std::size_t>(i);
    atoms.type[i + 1] = atoms.type[k];
    atoms.w[i + 1] = atoms.w[k];
    factor[i + 1] = 1.0f;
    work.ox[slot] = atoms.x[k];
    work.oy[slot] = atoms.y[k];
    work.oz[slot] = atoms.z[k];
    work.weight[slot] = static_cast<float>(atoms.type[k] + 9) * atoms.w[k];
    r_max_squared = std::max(r_max_squared, work.ox[slot] * work.ox[slot] + work.oy[slot] * work.oy[slot] +
                                                work.oz[slot] * work.oz[slot]);
  }
  return std::sqrt(r_max_squared);
}

// Line searches move along the origin-fixing axes in steps of half the resolution used.
LineSearchAxes line_search_axes(const std::array<bool, 3>& axes, float d_used, const torqa::UnitCell& cell) {
  LineSearchAxes line;
  for (int c = 0; c < 3; ++c) {
    const auto a = static_cast<std::size_t>(c);
    line.moves[a] = axes[a];
    const float edge = c == 0 ? cell.a : c == 1 ? cell.b : cell.c;
    line.unit[a] = d_used / (2.0f * edge);
    line.max_steps[a] = line_search_step_limit(line.unit[a]);
  }
  return line;
}

// What the orientation and translation searches share for one try.
struct FragmentSearch {
  std::int32_t nor;  // random orientations per pass
  std::int32_t ntr;  // translation trials per orientation, or passes with a free origin
  Fractionalisation frac;
  FragmentReflections& refl;
  float sine_weight;
  TurnTable table;
  LineSearchAxes line;
  const torqa::SiteImages& group;
  bool packing;  // a negative dg asks for the packing test
  float r_max;
};

// The best placement so far and the packing tests of the last pass.
struct FragmentOutcome {
  float best_cc = kNoScore;
  bool accepted = false;
  std::int32_t tests = 0;
  std::int32_t passed = 0;
  // A stop request came while new orientations were being tried: the run ends here.
  bool run_ends = false;
};

// ntr random translations of the best orientation, each refined by line searches and judged
// by the fragment CC and, when asked for, the packing test; each better placement goes to the
// atom list.
void translation_trials(RunState& run, const FragmentSearch& f, FragmentWork& work, AtomList& atoms,
                        FragmentOutcome& o) {
  const TranslationTarget target = [&](const std::array<float, 3>& t) {
    return translation_target(f.refl, t, f.sine_weight, f.table);
  };
  o.tests = 0;
  o.passed = 0;
  for (std::int32_t trial = 0; trial < f.ntr; ++trial) {
    std::array<float, 3> t{draw_generator1(run), draw_generator2(run), draw_generator3(run)};
    refine_translation(t, f.line, target);
    const std::optional<float> cc = fragment_cc(f.refl, t, f.sine_weight, f.table);
    if (!cc || *cc < o.best_cc) continue;
    for (std::size_t i = 0; i < work.px.size(); ++i) {
      work.px[i] = t[0] + work.bx[i];
      work.py[i] = t[1] + work.by[i];
      work.pz[i] = t[2] + work.bz[i];
    }
    if (f.packing) {
      ++o.tests;
      const PlacedFragment placed{work.px.data(), work.py.data(), work.pz.data(), work.size(), t, f.r_max};
      if (!fragment_packs(f.group, placed, work.images)) continue;
      ++o.passed;
    }
    o.best_cc = *cc;
    o.accepted = true;
    hand_over(atoms, work.px, work.py, work.pz);
  }
}

// A free origin: every position is equivalent, so ntr passes of orientations are judged by
// the CC alone. Without any defined CC the fragment keeps the orientation of the best rotation
// score.
FragmentOutcome search_with_free_origin(RunState& run, const FragmentSearch& f, FragmentWork& work, AtomList& atoms) {
  FragmentOutcome o;
  for (std::int32_t pass = 0; pass < f.ntr; ++pass) {
    search_orientations(run, f.nor, f.frac, f.refl, f.sine_weight, f.table, work);
    operator_structure_factors(f.refl, work.best(), f.table);
    const std::optional<float> cc = block_cc(f.refl, f.sine_weight);
    if (!cc || *cc < o.best_cc) continue;
    o.best_cc = *cc;
    o.accepted = true;
    hand_over(atoms, work.bx, work.by, work.bz);
  }
  if (!o.accepted) hand_over(atoms, work.bx, work.by, work.bz);
  return o;
}

// An origin fixed along some axes: orientation search, then translation trials, repeated
// with new orientations while no placement reaches a positive CC (at most
// kMaxFragmentSearchRepeats times, then the best accepted placement, if any).
FragmentOutcome search_with_fixed_origin(RunState& run, AtomList& atoms, const torqa::Printer& out,
                                         const FragmentSearch& f, FragmentWork& work) {
  FragmentOutcome o;
  for (std::int32_t repeat = 0;; ++repeat) {
    search_orientations(run, f.nor, f.frac, f.refl, f.sine_weight, f.table, work);
    operator_structure_factors(f.refl, work.best(), f.table);
    translation_trials(run, f, work, atoms, o);
    if (o.best_cc > 0) break;
    if (repeat >= kMaxFragmentSearchRepeats) {
      if (o.accepted) break;
      torqa::fail("ALL TRANSLATIONS FAILED PACKING TEST");
    }
    const std::string retry = " ** All translations failed packing test - trying another orientation **";
    out.to_console(retry);
    out.to_listing(retry);
    if (progress_on_stop_request(run) == RunProgress::ends) {
      o.run_ends = true;
      break;
    }
  }
  return o;
}

}  // namespace

std::array<bool, 3> origin_fixing_axes(const std::vector<torqa::SymmetryOperator>& ops,
                                       bool centrosymmetric) {
  if (centrosymmetric) return {true, true, true};
  std::array<bool, 3> flags{};
  for (std::size_t j = 1; j < ops.size(); ++j) {
    for (int row = 0; row < 3; ++row) {
      float moved = 0;
      for (int col = 0; col < 3; ++col)
        moved += std::fabs(ops[j].r(row, col) - (row == col ? 1.0f : 0.0f));
      if (moved > kMovedRow) flags[static_cast<std::size_t>(row)] = true;
    }
  }
  return flags;
}

std::string fragment_selection_line(std::int32_t n_strong, float e_limit, float d_limit) {
  return torqa::format_int(n_strong, 6) + " Reflections with E >" +
         torqa::format_fixed(e_limit, 6, 3) + " and d >" + torqa::format_fixed(d_limit, 6, 3) +
         " in preliminary fragment search";
}

std::string fragment_report_line(std::int32_t try_number, float dg, float cc,
                                 std::int32_t tests, std::int32_t failed) {
  return " Try" + torqa::format_int(try_number, 6) + ". GROP CC(d>" +
         torqa::format_fixed(std::fabs(dg), 5, 2) + "A) =" + torqa::format_fixed(cc, 6, 2) + ";" +
         torqa::format_int(tests, 5) + " packing tests of which" + torqa::format_int(failed, 5) +
         " failed";
}

RunProgress place_fragment(Solver& s) {
  switch_timer(s.timers, s.clock, TimerComponent::grop);
  const ParameterBlock& par = s.par;
  RunState& run = s.run;

  const std::int32_t ntr = std::max(-torqa::nint(par.word(kWordPatsCount)), 1);
  // No orientation at all would leave nothing to place: at least one is drawn.
  const std::int32_t nor = std::max(torqa::nint(std::fabs(par.word(kWordPatsNf))), 1);
  const float e_limit = par.word(kWordPatsDistance);
  const float dg = par.word(kWordGropDg);
  const std::vector<torqa::SymmetryOperator>& ops = s.symmetry.operators;
  const std::array<bool, 3> axes = origin_fixing_axes(ops, s.symmetry.centrosymmetric());
  const std::int32_t n_frag = fragment_atom_count(run);
  run.n_atoms = n_frag;

  FragmentReflections refl;
  const UniqueReflectionColumns unique{run.n_reflections,       s.refl.ints(kArrH),
                                       s.refl.ints(kArrK),      s.refl.ints(kArrL),
                                       s.refl.reals(kArrD),     s.refl.reals(kArrE),
                                       s.refl.reals(kArrSqrtEpsilon)};
  select_reflections_or_fail(unique, ops, e_limit, std::fabs(dg), refl);
  const float d_used = std::max(std::fabs(dg), par.word(kWordMinDistanceMeasured));
  if (run.try_number <= 1) report_selection(s.out, refl.n_strong, std::fabs(e_limit), d_used);

  FragmentWork work(static_cast<std::size_t>(n_frag));
  const float r_max = load_fragment(s.atoms, s.refl.reals(kArrAtomFactor), run.top_block_start, work);
  const Fractionalisation frac = torqa::c_axis_fractionalisation(s.cell);
  const FragmentSearch search{nor,
                              ntr,
                              frac,
                              refl,
                              par.word(kWordSineSwitch),
                              TurnTable{s.sine.values.get() + 1},
                              line_search_axes(axes, d_used, s.cell),
                              s.site_images,
                              dg < 0,
                              r_max};

  const FragmentOutcome o = axes[0] || axes[1] || axes[2] ? search_with_fixed_origin(run, s.atoms, s.out, search, work)
                                                          : search_with_free_origin(run, search, work, s.atoms);
  if (o.run_ends) return RunProgress::ends;
  const std::string report = fragment_report_line(run.try_number, dg, o.best_cc, o.tests, o.tests - o.passed);
  s.out.to_console(report);
  s.out.to_listing(report);
  return RunProgress::go_on;
}

}  // namespace torqad
