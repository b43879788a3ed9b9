// Triplet phase relations - the first search call (expansion, sorts, relation search) on SeMet SAD data.
#include <benchmark/benchmark.h>

#include "common/fixed_field_input.hpp"
#include "common/text_lines.hpp"
#include "torqad/core/solver.hpp"
#include "torqad/search/reflection_preparation.hpp"
#include "support/torqad/search_reflections.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace torqad;

// The path is joined at compile time by concatenating adjacent string literals.
const char* const kScalepackFile = TORQA_EXAMPLES_DIR "/sad-semet/peak.sca";

// inv_d2 is 1/d^2 of the reflection; it is used both to sort into shells and to derive d.
struct Reflection {
  int h, k, l;
  float f, inv_d2;
};

// Anomalous differences |F+ - F-| of a merged SCALEPACK file in P6(1), normalised in twenty
// shells of equal population: a simple stand-in for the FA values of the data preparation.
std::vector<Reflection> read_anomalous_differences(float a, float c) {
  std::vector<Reflection> list;
  std::ifstream in(kScalepackFile);
  std::string line;
  // The loop body is empty; the loop just drops the first three lines.
  for (int skip = 0; skip < 3 && torqa::read_line(in, line); ++skip) {
  }
  while (torqa::read_line(in, line)) {
    auto h = torqa::read_int_field(torqa::field_of(line, 1, 4));
    auto k = torqa::read_int_field(torqa::field_of(line, 5, 4));
    auto l = torqa::read_int_field(torqa::field_of(line, 9, 4));
    auto ip = torqa::read_real_field(torqa::field_of(line, 13, 8), 1);
    auto im = torqa::read_real_field(torqa::field_of(line, 29, 8), 1);
    auto sm = torqa::read_real_field(torqa::field_of(line, 37, 8), 1);
    // A record is skipped when any of the reads gives no value, or when the sigma read is not
    // above zero.
    if (!h || !k || !l || !ip || !im || !sm || *sm <= 0) continue;
    // Negative intensities are clamped to zero before the square root, so their F is 0.
    float fp = std::sqrt(std::max(0.0f, static_cast<float>(*ip)));
    float fm = std::sqrt(std::max(0.0f, static_cast<float>(*im)));
    // This is 1/d^2 for a hexagonal cell: (1, 0, 0) gives (4/3)/63.4^2 = 3.32e-4, so d = 54.9 A,
    // which is a sin 60 degrees.
    float s = 4.0f / 3.0f * static_cast<float>(*h * *h + *h * *k + *k * *k) / (a * a) +
              static_cast<float>(*l * *l) / (c * c);
    list.push_back({static_cast<int>(*h), static_cast<int>(*k), static_cast<int>(*l), std::fabs(fp - fm), s});
  }
  // Sorting by 1/d^2 makes each shell of equal population a consecutive slice.
  std::sort(list.begin(), list.end(), [](const Reflection& x, const Reflection& y) { return x.inv_d2 < y.inv_d2; });
  const size_t shells = 20;
  for (size_t b = 0; b < shells; ++b) {
    // For 1000 reflections, shell 3 covers 150 to 199; shell sizes differ by at most one.
    size_t lo = list.size() * b / shells, hi = list.size() * (b + 1) / shells;
    double mean = 0;
    for (size_t i = lo; i < hi; ++i) mean += static_cast<double>(list[i].f) * list[i].f;
    // The divisor is at least 1 and the mean at least 1e-6, so an empty or all-zero shell causes
    // no division by zero.
    mean = std::max(mean / static_cast<double>(std::max<size_t>(hi - lo, 1)), 1e-6);
    // Each value becomes F / sqrt(<F^2>) of its shell, capped at 4.
    for (size_t i = lo; i < hi; ++i) list[i].f = std::min(4.0f, static_cast<float>(list[i].f / std::sqrt(mean)));
  }
  // The final order is by l, then k, then h.
  std::sort(list.begin(), list.end(),
            [](const Reflection& x, const Reflection& y) { return std::tie(x.l, x.k, x.h) < std::tie(y.l, y.k, y.h); });
  return list;
}

void set_operator(Solver& s, int k, std::array<float, 9> r, float tz) {
  // Operators are numbered from 1; each one has a block of kWordsPerOperator words, starting at
  // kWordFirstOperator.
  int w = kWordFirstOperator + kWordsPerOperator * (k - 1);
  for (int i = 0; i < 9; ++i) s.par.word(w + i) = r[static_cast<size_t>(i)];
  s.par.word(w + 9) = 0;
  s.par.word(w + 10) = 0;
  // Only a z translation is stored, with x and y translations zero.
  s.par.word(w + 11) = tz;
  s.run.last_symmetry_word = w;
  // resize(k) keeps just k operators and last_symmetry_word points to operator k, so calls must go
  // in increasing k, as in semet_solver.
  s.symmetry.operators.resize(static_cast<size_t>(k));
  s.symmetry.operators[static_cast<size_t>(k - 1)] = {r, {0, 0, tz}};
}

// The SeMet data as unique reflections of P6(1) with FIND 4, NTPR 100 and ESEL 1.2 1.0.
std::unique_ptr<Solver> semet_solver() {
  const float a = 63.4f, c = 83.8f;
  const std::vector<Reflection> data = read_anomalous_differences(a, c);
  if (data.empty()) return nullptr;
  auto s = std::make_unique<Solver>();
  // Room for far more reflections than the file holds.
  s->refl.allocate(1000000);
  // The identity comes first, then the five screw-axis operators with z shifts of 1/3, 2/3, 1/2,
  // 5/6 and 1/6.
  set_operator(*s, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0);
  set_operator(*s, 2, {0, -1, 0, 1, -1, 0, 0, 0, 1}, 1.0f / 3);
  set_operator(*s, 3, {-1, 1, 0, -1, 0, 0, 0, 0, 1}, 2.0f / 3);
  set_operator(*s, 4, {-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0.5f);
  set_operator(*s, 5, {0, 1, 0, -1, 1, 0, 0, 0, 1}, 5.0f / 6);
  set_operator(*s, 6, {1, -1, 0, 1, 0, 0, 0, 0, 1}, 1.0f / 6);
  ParameterBlock& p = s->par;
  p.word(kWordLatt) = -1;
  // The lattice value is set both in the parameter block and in the symmetry, so the two agree.
  s->symmetry.latt = -1;
  p.word(kWordFindAtoms) = 4;
  p.word(kWordFindCycles) = 20;
  p.word(kWordTangFtan) = -0.9f;
  p.word(kWordEmin) = 1.2f;
  p.word(kWordDlim) = 1.0f;
  p.word(kWordNtpr) = 100;
  p.word(kWordUnitRatio) = 0.02f;
  // Table entries 1 to kCosineWeightTableSize are set to 0.5; entry 0 is not touched.
  for (int code = 1; code <= kCosineWeightTableSize; ++code) s->cosine_weights.values[static_cast<size_t>(code)] = 0.5f;
  std::int32_t n = 0;
  for (const Reflection& r : data) {
    // n is incremented first, so the reflections occupy positions 1 to n.
    ++n;
    s->refl.ints(kArrH)[n] = r.h;
    s->refl.ints(kArrK)[n] = r.k;
    s->refl.ints(kArrL)[n] = r.l;
    s->refl.reals(kArrE)[n] = r.f;
    // Every reflection gets the same sigma.
    s->refl.reals(kArrSigma)[n] = 0.1f;
    s->refl.reals(kArrD)[n] = 1.0f / std::sqrt(r.inv_d2);
  }
  s->run.n_reflections = n;
  return s;
}

void first_search_call(benchmark::State& state) {
  auto s = semet_solver();
  // A null solver means the file gave no reflections.
  if (!s) {
    state.SkipWithError("no reflections read");
    return;
  }
  const std::int32_t n = s->run.n_reflections;
  for (auto _ : state) {
    // Resetting try_number each round makes every timed call a first call, with the full relation
    // search.
    s->run.try_number = 0;
    torqad::testing::prepare_search_reflections(*s);
    benchmark::DoNotOptimize(s->run.tpr_weight_sum);
  }
  state.counters["reflections"] = static_cast<double>(n);
  // The entries in use beyond the n unique reflections are those added by expansion.
  state.counters["expanded"] = static_cast<double>(s->search.n_entries_in_use - n);
  state.counters["targets"] = static_cast<double>(s->search.n_triplet_targets);
  state.counters["relations"] = static_cast<double>(s->search.n_triplet_relations);
}
BENCHMARK(first_search_call)->Unit(benchmark::kMillisecond);

// A later call: the kept set expanded, sorted and chained again, the relations left as they are.
void later_search_call(benchmark::State& state) {
  auto s = semet_solver();
  if (!s) {
    state.SkipWithError("no reflections read");
    return;
  }
  // One untimed first call builds the relations; try_number 1 then makes each timed call a later
  // one.
  torqad::testing::prepare_search_reflections(*s);
  s->run.try_number = 1;
  for (auto _ : state) {
    torqad::testing::prepare_search_reflections(*s);
    benchmark::DoNotOptimize(s->search.n_entries_in_use);
  }
}
BENCHMARK(later_search_call)->Unit(benchmark::kMillisecond);

}  // namespace
