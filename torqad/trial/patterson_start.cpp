// Patterson-seeded start of a try - origin trials scored by the minimum function, the seed set
// and the superposition minimum function (PSMF) whose peaks start the recycling.
#include "torqad/trial/patterson_start.hpp"

#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "common/site_images.hpp"
#include "torqad/maps/patterson.hpp"
#include "torqad/core/random_generators.hpp"
#include "torqad/core/stop_request.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace torqad {
namespace {

constexpr float kNoScore = -9.0e9f;
constexpr float kSeedOffset = 99.5f;     // added to each coordinate of the seed set
constexpr std::int32_t kCarbonCode = 51; // type code the PSMF peaks receive

// Nearest-image reduction of a fractional difference into [-0.5, 0.5).
inline float reduce(float d) { return d - std::floor(d + 0.5f); }

// What stays fixed through the origin trials of one try.
struct SeedingSetUp {
  std::int32_t seed_atoms = 2;    // s: the origin atom and, unless one atom is sought, a vector
  bool extra_origin_atom = false; // the identity alone and no inversion
  bool inversion = false;         // LATT > 0
  int operators = 1;
  float min_distance_squared = 0;
  std::array<float, 6> fractionalisation{};  // of the frame with c along Z
  std::int32_t list_size = 0;     // n: own atoms and their images
  std::int32_t own_atoms = 0;     // n_own
  std::int32_t vectors = 0;       // N: vectors from each own atom to every later atom
};

SeedingSetUp prepare_seeding(const ParameterBlock& par, const torqa::SiteImages& images) {
  SeedingSetUp u;
  u.seed_atoms = torqa::nint(std::fabs(par.word(kWordFindAtoms))) == 1 ? 1 : 2;
  u.inversion = images.inversion();
  u.operators = images.operator_count();
  u.extra_origin_atom = u.operators == 1 && !u.inversion;
  for (int i = 0; i < 6; ++i) u.fractionalisation[static_cast<size_t>(i)] = par.word(kWordFractionalisation + i);
  const float mdis = par.word(kWordMindDistance);
  u.min_distance_squared = mdis * mdis;
  u.own_atoms = 2 * u.seed_atoms + (u.extra_origin_atom ? 1 : 0);
  const std::int32_t moving = u.own_atoms - u.seed_atoms;
  const std::int32_t images_each =
      (u.inversion ? 1 : 0) + (u.operators - 1) * (u.inversion ? 2 : 1);
  u.list_size = u.own_atoms + moving * images_each;
  for (std::int32_t i = u.seed_atoms + 1; i <= u.own_atoms; ++i) u.vectors += u.list_size - i;
  return u;
}

// The remainder of a state of a generator (0 to 2^31) by a divisor fixed for a try, by one
// multiplication: exact for every 32-bit numerator and divisor.
struct FixedDivisor {
  std::uint32_t d = 1;
  std::uint64_t m = 0;
  explicit FixedDivisor(std::uint32_t divisor) : d(divisor), m(UINT64_MAX / divisor + 1) {}
  std::uint32_t remainder(std::uint32_t a) const {
    const std::uint64_t low = m * a;
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * d) >> 64);
  }
};

// Second seed atom from the search vectors: the strongest (highest entry) of nf drawn ones.
void draw_search_vector(RunState& run, AtomList& at, std::int32_t draws) {
  const std::int32_t stored = kLM - run.top_free_index + 1;
  if (stored <= 0) torqa::fail("NO SUITABLE PATTERSON VECTORS FOUND");
  const FixedDivisor by_stored(static_cast<std::uint32_t>(stored));
  std::int32_t best = run.top_free_index;
  for (std::int32_t d = 0; d < draws; ++d) {
    advance_generator(run.seed3, kGenerator3);
    const std::int32_t i = kLM - static_cast<std::int32_t>(by_stored.remainder(static_cast<std::uint32_t>(run.seed3)));
    if (i > best) best = i;
  }
  at.x[2] = at.x[best];
  at.y[2] = at.y[best];
  at.z[2] = at.z[best];
  at.w[2] = 1.0f;
}

// Second seed atom as the best of nf random directions of the given length, each scored by
// the Patterson value at the vector; a later draw scoring as well wins.
void draw_random_direction(RunState& run, const std::array<float, 6>& frac, float psfac,
                           const PattersonGrid& patterson, AtomList& at, std::int32_t draws, float length) {
  const std::int32_t e = run.top_block_start - 1;
  float best = kNoScore;
  for (std::int32_t d = 0; d < draws; ++d) {
    const float t1 = torqa::kTwoPiF * draw_generator1(run);
    const float t2 = torqa::kTwoPiF * draw_generator2(run);
    advance_generator(run.seed3, kGenerator3);
    const float u = length * std::cos(t1) * std::cos(t2);
    const float v = length * std::cos(t1) * std::sin(t2);
    const float t = -length * std::sin(t1);
    at.x[e] = frac[0] * u;
    at.y[e] = frac[1] * u + frac[2] * v;
    at.z[e] = frac[3] * u + frac[4] * v + frac[5] * t;
    const float score = patterson_minimum_function(patterson, 1, psfac, &at.x[e], &at.y[e],
                                                   &at.z[e], &at.w[e]);
    if (score >= best) {
      best = score;
      at.x[2] = at.x[e];
      at.y[2] = at.y[e];
      at.z[2] = at.z[e];
      at.w[2] = 1.0f;
    }
  }
}

// Appends the images of the moving atoms (entries s + 1 to n_own) under every operator,
// identity first, and with an inversion centre also their inverses; returns n.
std::int32_t expand_images(AtomList& at, const torqa::SiteImages& images, const SeedingSetUp& u) {
  std::int32_t n = u.own_atoms;
  for (int k = 0; k < u.operators; ++k) {
    for (float sign : {1.0f, -1.0f}) {
      if (sign > 0 && k == 0) continue;
      if (sign < 0 && !u.inversion) continue;
      for (std::int32_t i = u.seed_atoms + 1; i <= u.own_atoms; ++i) {
        const torqa::SitePosition r = images.rotated(k, {at.x[i], at.y[i], at.z[i]});
        ++n;
        at.x[n] = sign * r[0];
        at.y[n] = sign * r[1];
        at.z[n] = sign * r[2];
        at.w[n] = at.w[i];
      }
    }
  }
  return n;
}

// Whether every own atom keeps at least the minimum distance from every image, directly or
// through a centring translation (a distance equal to the limit passes). The images already
// carry their sign, so only the records of sign +1 (the centrings) move them; each image is
// centred once and compared with every own atom, (image + T + 99.5) - atom reduced.
bool images_keep_distance(const AtomList& at, const torqa::SiteImages& images, const SeedingSetUp& u) {
  const int centrings = images.centring_count();
  for (std::int32_t j = u.own_atoms + 1; j <= u.list_size; ++j) {
    const torqa::SitePosition image{at.x[j], at.y[j], at.z[j]};
    for (int c = 0; c < centrings; ++c) {
      const torqa::SitePosition centred = images.centred(image, c, torqa::SiteRounding::OffsetTruncate);
      for (std::int32_t i = u.seed_atoms + 1; i <= u.own_atoms; ++i) {
        const torqa::SitePosition d{torqa::reduce_offset(centred[0] - at.x[i]), torqa::reduce_offset(centred[1] - at.y[i]),
                                    torqa::reduce_offset(centred[2] - at.z[i])};
        if (images.distance_squared(d) < u.min_distance_squared) return false;
      }
    }
  }
  return true;
}

// Vectors beyond the lowest summed whose grid values are fetched while the trial before is
// scored: a trial that falls short is mostly known to do so within these.
constexpr std::int32_t kExtraVectorsFetched = 2;

// One origin trial between its preparation and its score: whether it passed the distance
// test (and has vectors), its atoms s + 1 to n, and the grid positions of its vectors in the
// order they are formed, the first ones computed (and their grid values fetched) ahead.
struct PreparedTrial {
  bool passed = false;
  std::int32_t positioned = 0;  // vectors whose grid position is known
  std::vector<float> x, y, z, w;
  std::vector<std::int64_t> offsets;
  PreparedTrial(std::int32_t list_size, std::int32_t vectors)
      : x(static_cast<size_t>(list_size) + 1), y(x.size()), z(x.size()), w(x.size()),
        offsets(static_cast<size_t>(vectors) + 1) {}
};

// What the scoring of every trial of a try shares, allocated once per try: the atoms of each
// vector (from, to) in the order the vectors are formed, the looked-up values and the lowest
// values seen.
struct TrialScoring {
  std::int32_t fetched_ahead = 0;  // vectors whose grid values are fetched ahead
  std::vector<std::int32_t> from, to;
  std::vector<float> values;
  std::vector<float> lowest;
  TrialScoring(const SeedingSetUp& u, float fraction)
      : fetched_ahead(u.vectors > 0 ? std::min(u.vectors, minimum_function_count(u.vectors, fraction) +
                                                              kExtraVectorsFetched)
                                    : 0),
        from(static_cast<size_t>(u.vectors) + 1), to(from.size()), values(from.size()), lowest(from.size()) {
    size_t m = 0;
    for (std::int32_t i = u.seed_atoms + 1; i <= u.own_atoms; ++i) {
      for (std::int32_t j = i + 1; j <= u.list_size; ++j) {
        from[m] = i;
        to[m] = j;
        ++m;
      }
    }
  }
};

// Grid positions of the vectors first to last - 1 of a prepared trial.
void position_vectors(const PattersonGrid& grid, const TrialScoring& sc, PreparedTrial& t,
                      std::int32_t first, std::int32_t last) {
  for (std::int32_t m = first; m < last; ++m) {
    const size_t i = static_cast<size_t>(sc.from[static_cast<size_t>(m)]);
    const size_t j = static_cast<size_t>(sc.to[static_cast<size_t>(m)]);
    t.offsets[static_cast<size_t>(m)] =
        patterson_grid_offset(grid, reduce(t.x[j] - t.x[i]), reduce(t.y[j] - t.y[i]), reduce(t.z[j] - t.z[i]));
  }
  t.positioned = std::max(t.positioned, last);
}

// The score of a prepared trial, unless it is sure to lie below limit: then false. The
// values are looked up in the reverse of the order in which the vectors are formed (the
// order of a vector list stored downwards in the atom list), the order of the sums.
bool score_trial(const PattersonGrid& grid, std::int32_t n, float fraction, float limit, TrialScoring& sc,
                 PreparedTrial& t, float& score) {
  const std::int16_t* stored = grid.values.data();
  const std::int64_t* offset = t.offsets.data();
  float* values = sc.values.data();
  float* lowest = sc.lowest.data();
  // The sum of any k of the values bounds the score from above; the k lowest seen so far
  // are kept as a heap with the highest of them on top, their sum in double.
  const std::int32_t k = minimum_function_count(n, fraction);
  if (t.positioned < k) position_vectors(grid, sc, t, t.positioned, k);
  double bound = 0.0;
  std::int32_t m = 0;
  for (; m < k; ++m) {
    const float value = patterson_value(stored[offset[m]]);
    values[n - 1 - m] = value;
    lowest[m] = value;
    bound += value;
  }
  if (scores_below(bound, n, limit)) return false;
  std::make_heap(lowest, lowest + k);
  for (; m < n; ++m) {
    if (m == t.positioned) position_vectors(grid, sc, t, m, n);
    const float value = patterson_value(stored[offset[m]]);
    values[n - 1 - m] = value;
    if (value < lowest[0]) {
      bound += static_cast<double>(value) - lowest[0];
      if (scores_below(bound, n, limit)) return false;
      std::pop_heap(lowest, lowest + k);
      lowest[k - 1] = value;
      std::push_heap(lowest, lowest + k);
    }
  }
  score = sum_of_lowest_values(n, fraction, values);
  return true;
}

// Keeps atoms s + 1 to n of a trial as the seed set, downwards from top_free_index - 1, each
// coordinate + 99.5.
void keep_seed_set(RunState& run, AtomList& at, const SeedingSetUp& u, const PreparedTrial& t) {
  std::int32_t e = run.top_free_index;
  for (std::int32_t i = u.seed_atoms + 1; i <= u.list_size; ++i) {
    --e;
    const size_t ui = static_cast<size_t>(i);
    at.x[e] = t.x[ui] + kSeedOffset;
    at.y[e] = t.y[ui] + kSeedOffset;
    at.z[e] = t.z[ui] + kSeedOffset;
    at.w[e] = t.w[ui];
  }
  run.top_block_start = e;
}

// The draws of one origin trial, its working list at the bottom of the atom list and its
// distance test; a trial that passes is copied into t, the grid positions of its first
// vectors computed and their grid values fetched.
void prepare_trial(RunState& run, AtomList& at, const ParameterBlock& par, const torqa::SiteImages& images,
                   const PattersonGrid& patterson, const SeedingSetUp& u, const TrialScoring& sc, bool map_stored,
                   PreparedTrial& t) {
  if (u.seed_atoms == 2) {
    const float pats = par.word(kWordPatsDistance);
    const std::int32_t draws = torqa::nint(std::fabs(par.word(kWordPatsNf)));
    if (pats >= 0) {
      draw_search_vector(run, at, draws);
    } else {
      draw_random_direction(run, u.fractionalisation, par.word(kWordPsfac), patterson, at, draws, std::fabs(pats));
    }
  }
  const float fx = draw_generator1(run);
  const float fy = draw_generator2(run);
  const float fz = draw_generator3(run);
  for (std::int32_t i = 1; i <= u.seed_atoms; ++i) {
    const std::int32_t j = i + u.seed_atoms;
    at.x[j] = at.x[i] + fx;
    at.y[j] = at.y[i] + fy;
    at.z[j] = at.z[i] + fz;
    at.w[j] = at.w[i];
  }
  if (u.extra_origin_atom) {
    const std::int32_t j = 2 * u.seed_atoms + 1;
    at.x[j] = 0;
    at.y[j] = 0;
    at.z[j] = 0;
    at.w[j] = 1.0f;
  }
  expand_images(at, images, u);
  t.passed = u.vectors > 0 && images_keep_distance(at, images, u);
  t.positioned = 0;
  if (!t.passed) return;
  const size_t first = static_cast<size_t>(u.seed_atoms) + 1, last = static_cast<size_t>(u.list_size) + 1;
  std::copy(&at.x[first], &at.x[last], t.x.begin() + static_cast<std::ptrdiff_t>(first));
  std::copy(&at.y[first], &at.y[last], t.y.begin() + static_cast<std::ptrdiff_t>(first));
  std::copy(&at.z[first], &at.z[last], t.z.begin() + static_cast<std::ptrdiff_t>(first));
  std::copy(&at.w[first], &at.w[last], t.w.begin() + static_cast<std::ptrdiff_t>(first));
  if (!map_stored) return;
  position_vectors(patterson, sc, t, 0, sc.fetched_ahead);
  for (std::int32_t m = 0; m < t.positioned; ++m)
    __builtin_prefetch(patterson.values.data() + t.offsets[static_cast<size_t>(m)]);
}

// The origin trials of one try; returns the best score (-9e9 when no trial passed). Each
// trial is prepared (its draws made) while the grid values of the one before are fetched;
// the scores are formed and compared in the order of the trials.
float run_origin_trials(RunState& run, AtomList& at, const ParameterBlock& par, const torqa::SiteImages& images,
                        const PattersonGrid& patterson, const SeedingSetUp& u) {
  const std::int32_t trials = torqa::nint(par.word(kWordPatsCount));
  const float psfac = par.word(kWordPsfac);
  float best = kNoScore;
  const bool map_stored = patterson.complete();
  TrialScoring scoring(u, psfac);
  PreparedTrial prepared[2] = {PreparedTrial(u.list_size, u.vectors), PreparedTrial(u.list_size, u.vectors)};
  if (trials >= 1) prepare_trial(run, at, par, images, patterson, u, scoring, map_stored, prepared[0]);
  for (std::int32_t trial = 1; trial <= trials; ++trial) {
    PreparedTrial& t = prepared[(trial - 1) % 2];
    if (trial < trials) prepare_trial(run, at, par, images, patterson, u, scoring, map_stored, prepared[trial % 2]);
    if (!t.passed) continue;
    if (!map_stored) torqa::fail("NO PATTERSON MAP STORED FOR THE MINIMUM FUNCTION");
    // A trial sure to score below the best kept is not scored to the end.
    float score = 0;
    if (!score_trial(patterson, u.vectors, psfac, best, scoring, t, score)) continue;
    if (score >= best) {
      best = score;
      keep_seed_set(run, at, u, t);
    }
  }
  return best;
}

}  // namespace

std::string psmf_summary_line(float best_score, const float* heights, std::int32_t n) {
  const std::string raw = "#PSUM#" + torqa::format_fixed(best_score, 10, 2) + "##PSMF#Peaks:";
  std::string line;
  line.reserve(80);
  for (char c : raw)
    if (c != ' ') line.push_back(c == '#' ? ' ' : c);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (static_cast<int>(line.size()) >= kSummaryLineColumns) break;
    std::string number = " ";
    for (char c : torqa::format_int(torqa::nint(heights[i]), 4))
      if (c != ' ') number.push_back(c);
    // A height that would run past the last column is dropped, and so are all after it.
    if (static_cast<int>(line.size() + number.size()) > kSummaryLineColumns) break;
    line += number;
  }
  line.resize(kSummaryLineColumns, ' ');
  return line;
}

bool seed_from_patterson(RunState& run, AtomList& at, const ParameterBlock& par, const torqa::SiteImages& images,
                         const PattersonGrid& patterson, float* height, const torqa::Printer& out,
                         std::int32_t atoms_wanted, const std::function<void()>& psmf_peak_search) {
  at.x[1] = 0;
  at.y[1] = 0;
  at.z[1] = 0;
  at.w[1] = 1.0f;
  at.w[2] = 1.0f;
  run.top_block_start = run.top_free_index;
  const SeedingSetUp u = prepare_seeding(par, images);
  // Working list at the bottom; the seed set, the vector list and one direction below the
  // top block; they must not meet.
  const std::int64_t needed = static_cast<std::int64_t>(u.list_size) +
                              (u.list_size - u.seed_atoms) + u.vectors + 1;
  if (needed >= run.top_free_index)
    torqa::fail("ATOM LIST TOO SMALL FOR THE PATTERSON SEED - " + std::to_string(needed) +
                " ENTRIES NEEDED");

  const float best = run_origin_trials(run, at, par, images, patterson, u);

  run.n_fixed_atoms = 0;
  run.n_atoms = 0;
  // With no origin trial kept the seed set is empty and has no PSMF; the try is abandoned
  // as if its PSMF had no peaks.
  if (run.top_block_start < run.top_free_index) {
    run.n_peaks_wanted = std::min(atoms_wanted + 8, run.top_block_start - u.list_size - 1);
    psmf_peak_search();
  }

  for (std::int32_t i = run.n_fixed_atoms + 1; i <= run.n_atoms; ++i) {
    height[i] = at.w[i];
    at.type[i] = kCarbonCode;
  }
  const std::string line = psmf_summary_line(best, at.w.get() + run.n_fixed_atoms, run.n_atoms - run.n_fixed_atoms);
  out.to_console(line);
  out.to_listing("");
  out.to_listing(line);

  if (atoms_wanted != 0) run.n_atoms = std::min(run.n_atoms, atoms_wanted);
  if (run.n_atoms > 0) return true;

  const std::string message = " ** No peaks in PSMF - try" + torqa::format_int(run.try_number, 7) +
                              "  aborted **";
  out.to_console("");
  out.to_console(message);
  out.to_console("");
  out.to_listing("");
  out.to_listing(message);
  out.to_listing("");
  return false;
}

RunProgress after_abandoned_try(RunState& run, std::int32_t abandoned_in_a_row) {
  if (progress_on_stop_request(run) == RunProgress::ends) return RunProgress::ends;
  if (abandoned_in_a_row >= kMaxAbandonedTries)
    torqa::fail("NO PEAKS IN PSMF IN " + std::to_string(abandoned_in_a_row) +
                " CONSECUTIVE TRIES");
  return RunProgress::go_on;
}

}  // namespace torqad
