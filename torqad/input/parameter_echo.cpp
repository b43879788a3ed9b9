// Search set-up - parameter echo, centring records, sine and cosine-weight tables, seeds.
#include "torqad/input/parameter_echo.hpp"
#include "common/angle_units.hpp"
#include "common/fixed_format.hpp"
#include "common/lattice_centring.hpp"
#include "common/numeric.hpp"
#include "torqad/core/random_generators.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace torqad {

namespace {

using torqa::format_fixed;
using torqa::format_int;
using torqa::nint;

std::string real(float v, int width, int decimals) { return format_fixed(v, width, decimals); }
std::string whole(std::int64_t v, int width) { return format_int(v, width); }

}  // namespace

// Prints the run's search parameters between two 77-character rules; which instruction lines
// appear depends on the signs of the PATS, MIND, FIND and PLOP words and on whether a twin is
// given.
void print_parameter_echo(const ParameterBlock& p, const RunState& run, const TwinBlock& twin,
                          const torqa::Printer& out) {
  auto w = [&p](int n) { return p.word(n); };
  const std::string rule = " " + std::string(77, '=');

  out.both(rule);
  out.both(" SHEL  dmax" + real(w(kWordShelDmax), 8, 2) + "   dmin" + real(w(kWordShelDmin), 7, 2));
  out.both(" MIND  mdis" + real(w(kWordMindDistance), 7, 3) + "   mdeq" +
           real(w(kWordMindEquivalent), 7, 3));
  out.both(" FRES  res" + real(w(kWordFres), 5, 1));
  out.both(" SEED  nrand" + whole(run.seed3, 7));

  // A negative PATS count gives a GROP line, with ntr as its magnitude. A positive count gives a
  // PATS line with np when the distance word is positive, or with dis when it is negative. A
  // distance of zero prints neither PATS line.
  const std::int32_t pats = nint(w(kWordPatsCount));
  if (pats < 0) {
    out.both(" GROP  nor" + whole(nint(w(kWordPatsNf)), 7) + "   Eg" + real(w(kWordPatsDistance), 6, 2) +
             "   dg" + real(w(kWordGropDg), 6, 2) + "   ntr" +
             whole(nint(std::fabs(w(kWordPatsCount))), 6));
  }
  if (pats > 0 && w(kWordPatsDistance) > 0) {
    out.both(" PATS  np" + whole(nint(w(kWordPatsDistance)), 5) + "   npt" + whole(pats, 9) + "   nf" +
             whole(nint(w(kWordPatsNf)), 6));
  }
  if (pats > 0 && w(kWordPatsDistance) < 0) {
    out.both(" PATS  dis" + real(w(kWordPatsDistance), 7, 3) + "   npt" + whole(pats, 9) + "   nf" +
             whole(nint(w(kWordPatsNf)), 6));
  }
  if (pats > 0 || w(kWordMindDistance) < 0) {
    out.both(" PSMF  pres" + real(w(kWordPres), 5, 1) + "   psfac" + real(w(kWordPsfac), 7, 3));
  }
  const std::int32_t na = nint(w(kWordFindAtoms));
  const std::int32_t ncy = nint(w(kWordFindCycles));
  if (na != 0) {
    // A cycle count below 1 prints as 0, so -3 shows as "ncy 0".
    out.both(" FIND  na" + whole(na, 6) + "   ncy" + whole(ncy < 1 ? 0 : ncy, 8));
    out.both(" DSUL  nss" + whole(nint(w(kWordDsulNss)), 5) + "   dss" + real(w(kWordDsulDss), 6, 3));
  }
  if (ncy > 0) {
    out.both(" TANG  ftan" + real(w(kWordTangFtan), 7, 3) + "   fex" + real(w(kWordTangFex), 6, 3));
    out.both(" NTPR  ntpr" + whole(nint(w(kWordNtpr)), 6));
    out.both(" SKIP  min2" + real(w(kWordSkip), 6, 1));
  }
  if (na != 0) {
    out.both(" ESEL  Emin" + real(w(kWordEmin), 6, 3) + "   dlim" + real(w(kWordDlim), 6, 3));
    out.both(" WEED  fro" + real(w(kWordWeed), 7, 3));
  }
  out.both(" TEST  CCmin" + real(w(kWordCcMin), 7, 2) + "   delCC" + real(w(kWordDelCc), 7, 2));
  const std::int32_t plop = nint(w(kWordPlopCount));
  if (plop > 0) {
    std::string line = " PLOP  maxats";
    // At most ten PLOP values are echoed, taken from consecutive words starting at
    // kWordPlopValues.
    for (int i = 0; i < std::min(plop, 10); ++i) line += whole(nint(w(kWordPlopValues + i)), 6);
    out.both(line);
  }
  out.both(" CCWT  g" + real(w(kWordCcwt), 8, 3));
  if (plop > 0) {
    out.both(" KEEP  nh" + whole(nint(w(kWordKeep)), 6));
    out.both(" PREJ  maxb" + whole(nint(w(kWordPrej)), 5) + "   dsp" + real(w(kWordPrej + 1), 7, 3) +
             "   mf" + whole(nint(w(kWordPrej + 2)), 4));
  }
  // Any non-zero FIND or PLOP count, negative included, brings out the NTRY line.
  if (plop != 0 || na != 0) out.both(" NTRY  ntry" + whole(nint(w(kWordNtry)), 10));
  if (twin_given(twin)) {
    std::string line = " TWIN ";
    for (int i = 0; i < 9; ++i) line += real(twin.word(kTwinWordMatrix + i), 8, 4);
    out.both(line);
    out.both(" BASF  twinfr" + real(twin.word(kTwinWordBasf), 9, 5));
  }
  out.both(rule);
}

// Copies the centring vectors for |LATT| into array kArrAtomFactor as scratch, three per vector,
// starting at index 1. Each vector then becomes a record in the parameter words: a sign followed
// by its three translations plus kCentringTranslationBias. A positive LATT writes every vector
// twice, first with sign +1 and then with -1. For example, two vectors with a positive LATT give
// four records.
void make_centring_records(ParameterBlock& p, RunState& run, ReflectionArrays& refl) {
  const float latt = p.word(kWordLatt);
  // The instruction reader refuses other lattice codes; a primitive lattice is the safe reading.
  const std::span<const torqa::CentringVector> translations =
      torqa::centring_vectors(torqa::lattice_type(torqa::int_trunc(std::fabs(latt))));
  const int count = static_cast<int>(translations.size());

  float* scratch = refl.reals(kArrAtomFactor);
  for (int t = 0; t < count; ++t) {
    const torqa::CentringVector& v = translations[static_cast<std::size_t>(t)];
    for (int c = 0; c < 3; ++c) scratch[3 * t + c + 1] = v[static_cast<std::size_t>(c)];
  }
  std::int32_t& last = run.last_centring_word;
  // Starting one record early makes the first increment land on kWordCentringRecords; afterwards
  // `last` holds the word of the last record written.
  last = kWordCentringRecords - kWordsPerCentringRecord;
  const int n_signs = latt > 0 ? 2 : 1;
  for (int sign = 0; sign < n_signs; ++sign) {
    for (int t = 0; t < count; ++t) {
      last += kWordsPerCentringRecord;
      p.word(last) = sign == 0 ? 1.0f : -1.0f;
      for (int c = 0; c < 3; ++c) p.word(last + 1 + c) = scratch[3 * t + c + 1] + kCentringTranslationBias;
    }
  }
}

void fill_sine_table(SineTable& table) {
  const float step = torqa::kTwoPiF / static_cast<float>(kSineStepsPerTurn);
  // Entry i holds the sine of (i-1) steps, so entry 1 is sin 0.
  for (int i = 1; i <= kSineTableSize; ++i) {
    table.values[static_cast<size_t>(i)] = std::sin(step * static_cast<float>(i - 1));
  }
}

void fill_cosine_weight_table(CosineWeightTable& table) {
  // Unlike the sine table, entry i here is the cosine of i degrees, not i-1.
  for (int i = 1; i <= kCosineDegrees; ++i) {
    table.values[static_cast<size_t>(i)] = std::cos(torqa::kRadiansPerDegree * static_cast<float>(i));
  }
  // Expected cosine of a triplet of weight x (code 1441 + 1000 x).
  for (int j = 0; kFirstWeightCode + j <= kCosineWeightTableSize; ++j) {
    const float x = 0.001f * static_cast<float>(j);
    const float polynomial = x * (0.5658f - 0.1304f * x + 0.0106f * x * x);
    table.values[static_cast<size_t>(kFirstWeightCode + j)] = std::min(polynomial, x / (0.56f + x));
  }
}

void set_up_search(ParameterBlock& par, RunState& run, const TwinBlock& twin, ReflectionArrays& refl, SineTable& sine,
                   CosineWeightTable& cosine_weights, const torqa::Printer& out) {
  // The switch is 1 only for a negative LATT; centring records below use the same sign to decide
  // whether the -1 records are written.
  par.word(kWordSineSwitch) = par.word(kWordLatt) < 0 ? 1.0f : 0.0f;
  // The echo shows run.seed3 as it stands before seed_random_generators runs.
  print_parameter_echo(par, run, twin, out);
  make_centring_records(par, run, refl);
  fill_sine_table(sine);
  fill_cosine_weight_table(cosine_weights);
  seed_random_generators(run);

  // Zeroes the try counter and every score, and puts the atom count back to the input atoms, so
  // the search starts from a fresh state.
  run.try_number = 0;
  run.grid_line_printed = 0;
  run.n_atoms = run.n_input_atoms;
  run.best_cc = 0;
  run.best_final_cc = 0;
  run.best_patfom = 0;
  run.cc_all = 0;
  run.patfom = 0;
  run.best_cc_weak = 0;
  run.cc_weak = 0;
}

}  // namespace torqad
