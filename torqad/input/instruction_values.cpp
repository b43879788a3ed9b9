// Instruction values of the solver - defaults, the value instructions, HKLF and the final checks.
#include "torqad/input/instruction_values.hpp"
#include "common/numeric.hpp"
#include "common/program_error.hpp"
#include "common/search_limits.hpp"
#include "common/unit_cell.hpp"
#include "torqad/input/instruction.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "torqad/core/random_generators.hpp"

#include <algorithm>
#include <cmath>

namespace torqad {

namespace {

using torqa::int_trunc;
using torqa::nint;

// The most atoms a FIND may seek: each needs a place in the atom list.
constexpr float kMaxAtomsSought = static_cast<float>(kLM);
constexpr float kMaxInstructionCount = torqa::kMaxSearchCount;
// A bond between the two atoms of a pair lies within the cell: no longer than the longest edge
// a cell may have.
constexpr float kMaxPairDistance = torqa::kMaxCellEdge;

[[noreturn]] void wrong_number() { torqa::fail("WRONG NUMBER OF PARAMETERS"); }
[[noreturn]] void illegal() { torqa::fail("ILLEGAL PARAMETER VALUE"); }

void require_count(const LineValues& v, int lowest, int highest) {
  if (v.n < lowest || v.n > highest) wrong_number();
}

// Refuses a count beyond what the arrays and loops can hold.
void require_at_most(float value, float limit) {
  if (!(std::fabs(value) <= limit)) illegal();
}

// Words first.. take the values 1..n of the instruction.
void store_given(ParameterBlock& p, int first_word, const LineValues& v) {
  for (int i = 1; i <= v.n; ++i) p.word(first_word + i - 1) = v.value(i);
}

// The instructions whose numbers go as given into consecutive parameter words: the count of
// numbers each takes and the word of its first number. Numbers not given leave their words
// (the defaults) as they are. A few values are checked first.
struct StoredInstruction {
  int keyword;
  int fewest;
  int most;
  int first_word;
  void (*check)(const LineValues&) = nullptr;
};

// Only the seven lattice types exist, either sign.
void check_lattice_type(const LineValues& v) {
  if (v.value(1) != std::trunc(v.value(1)) || std::fabs(v.value(1)) < 1 || std::fabs(v.value(1)) > 7) illegal();
}

// DSUL: the number of pairs and the bond length, both positive; the pairs are counted, and
// the bond lies within a cell.
void check_dsul(const LineValues& v) {
  for (int i = 1; i <= v.n; ++i) {
    if (v.value(i) < 0.1f) illegal();
  }
  require_at_most(v.value(1), kMaxInstructionCount);
  if (v.n == 2 && !(v.value(2) < kMaxPairDistance)) illegal();
}

constexpr StoredInstruction kStoredInstructions[] = {
    {kKwLatt, 1, 1, kWordLatt, check_lattice_type},
    {kKwEsel, 0, 2, kWordEmin},
    {kKwNtry, 1, 1, kWordNtry},
    {kKwKeep, 1, 1, kWordKeep},
    {kKwTest, 0, 2, kWordCcMin},
    {kKwMove, 3, 4, kWordMove},
    {kKwPrej, 0, 3, kWordPrej},
    {kKwDsul, 1, 2, kWordDsulNss, check_dsul},
    {kKwPsmf, 0, 2, kWordPres},
    {kKwMind, 0, 2, kWordMindDistance},
    {kKwSkip, 1, 1, kWordSkip},
    {kKwTang, 0, 2, kWordTangFtan},
    {kKwNtpr, 1, 1, kWordNtpr},
};

const StoredInstruction* stored_instruction(int keyword) {
  for (const StoredInstruction& entry : kStoredInstructions) {
    if (entry.keyword == keyword) return &entry;
  }
  return nullptr;
}

void store_checked(ParameterBlock& p, const StoredInstruction& entry, const LineValues& v) {
  require_count(v, entry.fewest, entry.most);
  if (entry.check != nullptr) entry.check(v);
  store_given(p, entry.first_word, v);
}

float determinant3(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32, float a33) {
  return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
}

void warn_hand_change(const torqa::Printer& out) {
  out.to_listing("");
  out.to_listing(" ** WARNING - HKLF or TWIN matrix changes hand of axes **");
}

// CELL: axes, angles and the derived direct and reciprocal metric and fractionalisation,
// formed once by the cell, kept as the run's cell and stored in their words.
void store_cell(ParameterBlock& p, torqa::UnitCell& kept, const LineValues& v) {
  require_count(v, 7, 7);
  for (int i = 1; i <= 7; ++i) {
    if (v.value(i) < 0.01f) illegal();
  }
  torqa::UnitCell cell;
  cell.wavelength = v.value(1);
  cell.a = v.value(2);
  cell.b = v.value(3);
  cell.c = v.value(4);
  cell.alpha = v.value(5);
  cell.beta = v.value(6);
  cell.gamma = v.value(7);
  // Constants out of range, or angles that cannot close a cell, leave no metric to work with.
  if (!torqa::complete_unit_cell(cell)) illegal();
  store_given(p, kWordWavelength, v);
  for (int i = 0; i < 6; ++i) {
    p.word(kWordMetric + i) = cell.metric[static_cast<size_t>(i)];
    p.word(kWordReciprocalMetric + i) = cell.reciprocal_metric[static_cast<size_t>(i)];
  }
  // a b c / sqrt(D): only its sign is read, as the mark of TRIC and TRIK.
  p.word(kWordVolume) = cell.a * cell.b * cell.c / std::sqrt(cell.angle_determinant);
  const std::array<float, 6> fractional = torqa::c_axis_fractionalisation(cell);
  for (int i = 0; i < 6; ++i) p.word(kWordFractionalisation + i) = fractional[static_cast<size_t>(i)];
  kept = cell;
}

void store_pats(ParameterBlock& p, const LineValues& v) {
  require_count(v, 0, 3);
  if (p.word(kWordPatsCount) < -0.1f) torqa::fail("GROP AND PATS MUTUALLY EXCLUSIVE");
  p.word(kWordPatsDistance) = v.n == 0 ? 100.0f : v.value(1);
  // A positive first value counts the search vectors, kept in the atom list.
  if (p.word(kWordPatsDistance) > 0) require_at_most(p.word(kWordPatsDistance), kMaxAtomsSought);
  p.word(kWordPatsCount) = 0.2f;
  if (v.n >= 2) {
    if (nint(v.value(2)) == 0) illegal();
    require_at_most(v.value(2), kMaxInstructionCount);
    p.word(kWordPatsCount) = std::fabs(v.value(2));
    if (p.word(kWordPatsCount) < 0.1f) illegal();
  }
  p.word(kWordPatsNf) = v.n == 3 ? v.value(3) : 5.0f;
  if (nint(p.word(kWordPatsNf)) <= 0) illegal();
  require_at_most(p.word(kWordPatsNf), kMaxInstructionCount);
}

void store_grop(ParameterBlock& p, const LineValues& v) {
  require_count(v, 0, 4);
  if (p.word(kWordPatsCount) > 0.1f) torqa::fail("GROP AND PATS MUTUALLY EXCLUSIVE");
  for (int i = 1; i <= v.n; i += 3) require_at_most(v.value(i), kMaxInstructionCount);
  p.word(kWordPatsNf) = v.n == 0 ? 999.0f : std::fabs(v.value(1));
  if (v.n >= 2) p.word(kWordPatsDistance) = std::fabs(v.value(2));
  if (v.n >= 3) p.word(kWordGropDg) = v.value(3);
  if (v.n == 4) {
    p.word(kWordPatsCount) = -std::fabs(v.value(4));
    if (nint(p.word(kWordPatsCount)) == 0) illegal();
  } else {
    p.word(kWordPatsCount) = -999.0f;
  }
}

void store_twin(TwinBlock& twin, const torqa::Printer& out, const LineValues& v) {
  require_count(v, 9, 9);
  const float det = determinant3(v.value(1), v.value(2), v.value(3), v.value(4), v.value(5), v.value(6), v.value(7),
                                 v.value(8), v.value(9));
  if (std::fabs(std::fabs(det) - 1.0f) > 0.01f) illegal();
  if (det < 0) warn_hand_change(out);
  for (int i = 1; i <= 9; ++i) twin.word(kTwinWordMatrix + i - 1) = v.value(i);
}

// SHEL: the two resolution limits in either order.
void store_shel(ParameterBlock& p, const LineValues& v) {
  require_count(v, 2, 2);
  p.word(kWordShelDmax) = std::max(v.value(1), v.value(2));
  p.word(kWordShelDmin) = std::min(v.value(1), v.value(2));
}

// FIND: the atoms sought and, optionally, the cycles of a try.
void store_find(ParameterBlock& p, const LineValues& v) {
  require_count(v, 1, 2);
  if (nint(v.value(1)) == 0) illegal();
  for (int i = 1; i <= v.n; ++i) require_at_most(v.value(i), kMaxInstructionCount);
  p.word(kWordFindAtoms) = v.value(1);
  if (v.n == 2) p.word(kWordFindCycles) = std::fabs(v.value(2));
}

// PLOP: the peak-list cycle sizes; peak-list optimisation also turns on WEED and SKIP and
// changes the TANG default.
void store_plop(ParameterBlock& p, const LineValues& v) {
  require_count(v, 1, 10);
  p.word(kWordPlopCount) = static_cast<float>(v.n);
  for (int i = 1; i <= v.n; ++i) {
    if (v.value(i) < 0.999f) illegal();
  }
  store_given(p, kWordPlopValues, v);
  p.word(kWordWeed) = std::fabs(p.word(kWordWeed));
  if (p.word(kWordTangFtan) < -998) p.word(kWordTangFtan) = 0.9f;
  p.word(kWordSkip) = std::fabs(p.word(kWordSkip));
}

// Sum over the three diagonal positions of the smallest element any operator has there.
float smallest_diagonal_sum(const ParameterBlock& par, std::int32_t last_symmetry_word) {
  float sum = 0;
  for (int position = 0; position < 9; position += 4) {
    float smallest = par.word(kWordFirstOperator + position);
    for (int w = kWordFirstOperator; w <= last_symmetry_word; w += kWordsPerOperator) {
      smallest = std::min(smallest, par.word(w + position));
    }
    sum += smallest;
  }
  return sum;
}

// The defaults that depend on several instructions: WEED, TANG, SKIP, the PATS count, the
// FIND cycles, the E limit and the TEST values of a peak-list search with FIND.
void settle_dependent_defaults(ParameterBlock& p, const RunState& run, const ReaderState& state) {
  p.word(kWordWeed) = std::max(p.word(kWordWeed), 0.0f);
  if (p.word(kWordTangFtan) < -998) p.word(kWordTangFtan) = -0.9f;
  p.word(kWordSkip) = std::max(p.word(kWordSkip), 0.0f);
  if (p.word(kWordPatsCount) >= 0.1f && p.word(kWordPatsCount) <= 0.3f) {
    const float sum = p.word(kWordLatt) > 0 ? -3.0f : smallest_diagonal_sum(p, run.last_symmetry_word);
    p.word(kWordPatsCount) = sum < -2.5f ? 99999.0f : 9999.0f;
  }
  const float find_atoms = std::fabs(p.word(kWordFindAtoms));
  if (nint(p.word(kWordFindAtoms)) != 0 && nint(p.word(kWordFindCycles)) < 0) {
    p.word(kWordFindCycles) =
        p.word(kWordPatsCount) > 0.2f ? std::min(20.0f, 3.0f * find_atoms) : std::max(20.0f, find_atoms);
  }
  // The early cycles of a try are the fraction TANG ftan of its cycles.
  require_at_most(p.word(kWordFindCycles) * p.word(kWordTangFtan), kMaxInstructionCount);
  if (p.word(kWordEmin) <= 0.0001f) {
    p.word(kWordEmin) =
        (std::fabs(p.word(kWordMindDistance)) > 1.6f || p.word(kWordPatsCount) > 0.2f) ? 1.5f : 1.2f;
  }
  const bool search_atoms = nint(find_atoms) != 0;
  const bool plop = nint(p.word(kWordPlopCount)) != 0;
  if (plop && search_atoms && !state.test_given) {
    p.word(kWordCcMin) = 45;
    p.word(kWordDelCc) = 1;
  }
}

// Every try needs a source of atoms (PATS, GROP, FIND with its cycles, or input atoms for PLOP)
// and the atom input must suit it: PDB atoms for GROP only, no atoms with PATS or GROP.
void check_atom_sources(ParameterBlock& p, RunState& run, const TwinBlock& twin) {
  const bool search_atoms = nint(std::fabs(p.word(kWordFindAtoms))) != 0;
  const bool plop = nint(p.word(kWordPlopCount)) != 0;
  if (search_atoms && nint(p.word(kWordPatsCount)) == 0 && nint(p.word(kWordFindCycles)) == 0) {
    torqa::fail("BAD FIND INSTRUCTION");
  }
  if (nint(std::fabs(p.word(kWordPatsCount))) != 0) {
    if (run.n_input_atoms > 0) torqa::fail("ATOM INPUT INCONSISTENT WITH PATS OR GROP");
    if (nint(p.word(kWordFindAtoms)) == 0 && !plop) torqa::fail("PATS AND GROP REQUIRE FIND AND/OR PLOP");
  } else if (!search_atoms) {
    if (!plop) torqa::fail("AT LEAST ONE OF PATS, GROP, FIND OR PLOP MUST BE SPECIFIED");
    if (run.n_input_atoms == 0) torqa::fail("NO SOURCE OF ATOMS FOR PLOP OR BREF");
    p.word(kWordNtry) = 1;
  }
  run.top_free_index = run.top_block_start;
  const bool pdb_atoms = run.top_block_start <= kLM;
  if (pdb_atoms && p.word(kWordPatsCount) > -0.5f) torqa::fail("PDB FORMAT ATOMS REQUIRE GROP");
  if (!pdb_atoms && p.word(kWordPatsCount) < -0.5f) torqa::fail("GROP REQUIRES PDB FORMAT ATOMS");
  if (twin_given(twin) && !plop) torqa::fail("TWIN requires PLOP");
}

// The consistency checks and the defaults that depend on several instructions.
void final_checks(ParameterBlock& p, RunState& run, const TwinBlock& twin, torqa::OperatorList& symmetry,
                  const ReaderState& state) {
  if (run.last_sfac_word == 0) torqa::fail("SFAC MISSING");
  if (p.word(kWordUnitRatio) < 0) torqa::fail("UNIT MISSING");
  // Every later stage needs the cell.
  if (p.word(kWordCellA) == 0) illegal();
  // The lattice code and the operators are complete: the space group is kept as a value.
  symmetry = torqa::make_operator_list(nint(p.word(kWordLatt)), std::move(symmetry.operators));
  settle_dependent_defaults(p, run, state);
  check_atom_sources(p, run, twin);
}

// The parameter words that do not start at zero, with their defaults.
struct DefaultWord {
  int word;
  float value;
};

constexpr DefaultWord kDefaultWords[] = {
    {kWordCcMin, 10}, {kWordDelCc, 99}, {kWordNtpr, 100},
    {kWordPatsDistance, 1.8f}, {kWordGropDg, 1.2f}, {kWordDsulDss, 2.06f},
    {kWordUnitRatio, -1}, {kWordShelDmax, 999.99f}, {kWordWeed, -0.3f},
    {kWordFres, 2.5f}, {kWordFindCycles, -1}, {kWordDlim, 1.0f},
    {kWordTangFtan, -999}, {kWordTangFex, 0.4f}, {kWordMinDistanceMeasured, 999999},
    {kWordLatt, 1}, {kWordMindDistance, 1.0f}, {kWordMindEquivalent, -0.1f},
    {kWordPres, 2.5f}, {kWordPsfac, 0.34f}, {kWordSkip, -0.5f},
    // HKLF: scale 1 and the unit matrix.
    {kWordHklfScale, 1}, {kWordHklfMatrix, 1}, {kWordHklfMatrix + 4, 1}, {kWordHklfMatrix + 8, 1},
    {kWordMove + 3, 1},
    {kWordPrej, 3.1f}, {kWordPrej + 1, -0.01f}, {kWordPrej + 2, 1.1f},
    // The identity is always the first operator.
    {kWordFirstOperator, 1}, {kWordFirstOperator + 4, 1}, {kWordFirstOperator + 8, 1},
};

}  // namespace

void set_default_parameters(const InstructionTargets& to) {
  ParameterBlock& p = to.par;
  p.words.fill(0);
  for (const DefaultWord& d : kDefaultWords) p.word(d.word) = d.value;
  to.cell = torqa::UnitCell{};
  to.symmetry = torqa::OperatorList{};

  to.twin.words.fill(0);
  to.twin.word(kTwinWordMatrix) = kTwinNotGiven;
  to.twin.word(kTwinWordBasf) = 0.5f;

  RunState& run = to.run;
  run.seed3 = 0;
  run.n_input_atoms = 0;
  run.n_saved_lines = 0;
  run.last_sfac_word = 0;
  run.last_symmetry_word = kWordFirstOperator;
  run.top_block_start = kLM + 1;
  run.top_free_index = kLM + 1;
  run.hklf_code = 0;
  run.reflections_inline = false;
}

void store_instruction_values(const InstructionTargets& to, const torqa::Printer& out, ReaderState& state,
                              const Instruction& ins) {
  ParameterBlock& p = to.par;
  const LineValues& v = ins.values;
  if (const StoredInstruction* entry = stored_instruction(ins.index)) {
    store_checked(p, *entry, v);
    if (ins.index == kKwTest) state.test_given = true;
    return;
  }
  switch (ins.index) {
    case kKwCell: store_cell(p, to.cell, v); break;
    case kKwShel: store_shel(p, v); break;
    case kKwFind: store_find(p, v); break;
    case kKwPlop: store_plop(p, v); break;
    case kKwPats: store_pats(p, v); break;
    case kKwGrop: store_grop(p, v); break;
    case kKwTwin: store_twin(to.twin, out, v); break;
    case kKwSeed:
      require_count(v, 1, 1);
      if (v.value(1) < 0) illegal();
      to.run.seed3 = nint(v.value(1)) % kGenerator3.modulus;
      break;
    case kKwFres:
      if (v.value(1) < 0.1f) illegal();
      p.word(kWordFres) = v.value(1);
      break;
    case kKwTric:
    case kKwTrik:
      require_count(v, 0, 0);
      p.word(kWordVolume) = -std::fabs(p.word(kWordVolume));
      break;
    case kKwWeed:  // WEED alone sets 0
      require_count(v, 0, 1);
      p.word(kWordWeed) = v.value(1);
      break;
    case kKwCcwt:
      require_count(v, 0, 1);
      p.word(kWordCcwt) = std::fabs(v.value(1));
      break;
    case kKwBasf:
      if (!(v.value(1) > 0 && v.value(1) < 1)) illegal();
      to.twin.word(kTwinWordBasf) = v.value(1);
      break;
    default:
      break;
  }
}

void end_of_instructions(const InstructionTargets& to, const torqa::Printer& out, const ReaderState& state,
                         LineValues v) {
  RunState& run = to.run;
  if (!(std::fabs(v.value(1)) < 5.0f)) illegal();
  run.hklf_code = int_trunc(1.001f * v.value(1));
  const int code = std::abs(run.hklf_code);
  if (code != 1 && code != 3 && code != 4) illegal();
  if (v.n <= 2) {
    if (v.n < 2) v.values[2] = 1;
    for (int i = 3; i <= 11; ++i) v.values[static_cast<size_t>(i)] = (i == 3 || i == 7 || i == 11) ? 1.0f : 0.0f;
  } else if (v.n <= 10) {
    wrong_number();
  }
  const float det = determinant3(v.value(3), v.value(4), v.value(5), v.value(6), v.value(7), v.value(8), v.value(9),
                                 v.value(10), v.value(11));
  if (std::fabs(det) < 0.01f) illegal();
  // A zero scale would wipe out every reflection.
  if (v.value(2) == 0) illegal();
  if (det < 0) warn_hand_change(out);
  for (int i = 1; i <= 13; ++i) to.par.word(kWordHklfCode + i - 1) = v.value(i);
  if (run.hklf_code < 0) run.reflections_inline = true;
  final_checks(to.par, run, to.twin, to.symmetry, state);
}

}  // namespace torqad
