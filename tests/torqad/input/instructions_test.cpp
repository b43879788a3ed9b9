// Tests of the solver's instruction reader: scanner, SYMM, instruction values, atoms and final checks.
#include "common/program_error.hpp"
#include "torqad/input/instruction_scanner.hpp"
#include "torqad/input/instructions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>

namespace torqad {
namespace {

// Scanners are handed a fixed-width line, so the text is blank-filled to kLineWidth; resize would
// also cut a longer text, so every case here must fit within that width.
std::string padded(std::string line) {
  line.resize(kLineWidth, ' ');
  return line;
}

// ---------------------------------------------------------------------------------------------
// Number scanner

struct ScanCase {
  // The scanned text; only its own length is passed as the column range, not the padding beyond
  // it.
  std::string text;
  // Expected numbers in the order found, compared one by one against LineValues entries 1 to n.
  std::vector<float> values;
  // Whether the scanner reported an "=" continuation mark, which also ends the scan: "10 20 = 30"
  // yields only 10 and 20.
  bool continued;
};

// Traced cases: a second decimal point is dropped ("1.2.3" gives 1.23), a sign after a digit
// starts a new number ("3-4" gives 3 and -4), a sign followed by a blank is lost ("- 5" gives 5),
// E separates rather than marks an exponent ("1E-3" gives 1 and -3), a lone point gives no number,
// "/" ends the scan, and letters and commas separate numbers.
TEST(ScanNumbers, SignsDecimalsAndSeparators) {
  const std::vector<ScanCase> cases = {
      {"5", {5}, false},
      {"-.5", {-0.5f}, false},
      {"1.2.3", {1.23f}, false},
      {"3-4", {3, -4}, false},
      {"1-2", {1, -2}, false},
      {"- 5", {5}, false},
      {"+7 -8", {7, -8}, false},
      {"1E-3", {1, -3}, false},
      {".", {}, false},
      {"5 / 7", {5}, false},
      {"5 7", {5, 7}, false},
      {"1,2X3Y4Z5", {1, 2, 3, 4, 5}, false},
      {"10 20 =", {10, 20}, true},
      {"10 20 = 30", {10, 20}, true},
      {"10=20", {10}, true},
      {"0.9792 63.4", {0.9792f, 63.4f}, false},
      {"  -0 007", {0, 7}, false},
  };
  for (const auto& c : cases) {
    LineValues v;
    // Columns are 1-based and inclusive: the scan runs from column 1 to the last character of the
    // unpadded text.
    const bool continued = scan_numbers(padded(c.text), 1, static_cast<int>(c.text.size()), v);
    EXPECT_EQ(continued, c.continued) << c.text;
    ASSERT_EQ(v.n, static_cast<int>(c.values.size())) << c.text;
    // LineValues is indexed from 1, so value(i) pairs with expected entry i - 1.
    for (int i = 1; i <= v.n; ++i) EXPECT_FLOAT_EQ(v.value(i), c.values[static_cast<size_t>(i - 1)]) << c.text;
  }
}

// A line holds at most thirteen numbers; a fourteenth raises a ProgramError with the message
// checked below rather than being dropped.
TEST(ScanNumbers, ThirteenNumbersAreAcceptedTheFourteenthIsNot) {
  LineValues v;
  const std::string thirteen = "1 2 3 4 5 6 7 8 9 10 11 12 13";
  scan_numbers(padded(thirteen), 1, static_cast<int>(thirteen.size()), v);
  EXPECT_EQ(v.n, 13);
  LineValues w;
  const std::string fourteen = thirteen + " 14";
  // FAIL() returns from the test, so reaching it means the scan ended without throwing.
  try {
    scan_numbers(padded(fourteen), 1, static_cast<int>(fourteen.size()), w);
    FAIL() << "fourteen numbers accepted";
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "WRONG NUMBER OF PARAMETERS");
  }
}

// ---------------------------------------------------------------------------------------------
// SYMM in symmetry mode

struct SymmCase {
  // Operator text as written after SYMM, with comma-separated rows.
  std::string text;
  // Nine rotation coefficients row by row, then three translations: "-X, -Y, 1/2+Z" gives rows
  // (-1,0,0), (0,-1,0), (0,0,1) and translation (0,0,0.5).
  std::array<float, 12> words;
  // Rows the text supplied; a fourth row is ignored, and with fewer than three the missing rows
  // stay zero.
  int rows;
};

TEST(ScanSymmetryOperator, RotationsAndTranslations) {
  const std::vector<SymmCase> cases = {
      {"-X, -Y, 1/2+Z", {-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0.5f}, 3},
      {"1/2-X,-Y,Z+1/2", {-1, 0, 0, 0, -1, 0, 0, 0, 1, 0.5f, 0, 0.5f}, 3},
      {"Y,X,-Z+0.333", {0, 1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 8.0f / 24}, 3},
      {"-Y, X-Y, 1/3+Z", {0, -1, 0, 1, -1, 0, 0, 0, 1, 0, 0, 8.0f / 24}, 3},
      {"X,Y,Z+0.3", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 7.0f / 24}, 3},
      {"X,Y,-1/2+Z", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -0.5f}, 3},
      {"X,Y,Z-1/2", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -0.5f}, 3},
      {"X,Y,Z+1.5", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1.5f}, 3},
      {"2X,-2Y,1/2Z", {2, 0, 0, 0, -2, 0, 0, 0, 0.5f, 0, 0, 0}, 3},
      {"X, Y, Z, X", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 3},
      {"-X", {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"X,Y,Z+0. 5", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.5f}, 3},  // blanks do not end a number
      // A translation written first is kept when further terms follow.
      {"1/3+X-Y,X,Z", {1, -1, 0, 1, 0, 0, 0, 0, 1, 8.0f / 24, 0, 0}, 3},
  };
  for (const auto& c : cases) {
    // The same 1-based inclusive column range as for scan_numbers.
    const ScannedOperator op = scan_symmetry_operator(padded(c.text), 1, static_cast<int>(c.text.size()));
    EXPECT_EQ(op.rows_given, c.rows) << c.text;
    for (size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(op.words[i], c.words[i]) << c.text << " word " << i;
  }
}

// Denominators 7 and 12 are refused, as are a zero or missing numerator, a missing denominator,
// two slashes and blanks around the slash; an operator cannot continue onto another line.
TEST(ScanSymmetryOperator, BadFractionsAndContinuationAreRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1/7-X,Y,Z", "WRONG NUMBER OF PARAMETERS"},  {"1/12+X,Y,Z", "WRONG NUMBER OF PARAMETERS"},
      {"0/2+X,Y,Z", "WRONG NUMBER OF PARAMETERS"},  {"/2+X,Y,Z", "WRONG NUMBER OF PARAMETERS"},
      {"1/2/3+X,Y,Z", "WRONG NUMBER OF PARAMETERS"}, {"X,Y,Z+1/", "WRONG NUMBER OF PARAMETERS"},
      {"1 / 2-X,Y,Z", "WRONG NUMBER OF PARAMETERS"},
      {"X,Y,=", "BAD CONTINUATION LINE"},
  };
  // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases after one is wrongly
  // accepted.
  for (const auto& [text, message] : cases) {
    try {
      scan_symmetry_operator(padded(text), 1, static_cast<int>(text.size()));
      ADD_FAILURE() << text << " accepted";
    } catch (const torqa::ProgramError& e) {
      EXPECT_EQ(std::string(e.what()), message) << text;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Whole instruction files

struct Reading {
  // The solver keeps raw pointers to the streams below, so a Reading is only handed out through
  // unique_ptr: its address, and with it those stream addresses, stays fixed while the solver is
  // inspected.
  std::unique_ptr<Solver> solver = std::make_unique<Solver>();
  std::istringstream input;
  std::ostringstream console, listing;
  // Message of the ProgramError that stopped reading; empty when read_instructions returned
  // normally.
  std::optional<std::string> fatal;
  ParameterBlock& par() { return solver->par; }
  // Parameter-block word n as the reader left it; the word numbers in these tests are the block's
  // own numbering.
  float word(int n) { return solver->par.word(n); }
};

// Connects the text to the solver's instruction input, captures console and listing output, and
// runs the reader once; only ProgramError is caught, so any other exception fails the calling
// test.
std::unique_ptr<Reading> read_text(const std::string& text) {
  auto r = std::make_unique<Reading>();
  r->input.str(text);
  Solver& s = *r->solver;
  s.instructions = &r->input;
  s.out.console = &r->console;
  s.out.listing = &r->listing;
  try {
    read_instructions(s);
  } catch (const torqa::ProgramError& e) {
    r->fatal = e.what();
  }
  return r;
}

// The CELL, SFAC and UNIT lines most cases need; on its own it still fails the final check that
// asks for PATS, GROP, FIND or PLOP.
const std::string kHead =
    "CELL 1.0 30 40 50 90 90 90\n"
    "SFAC SE\n"
    "UNIT 8\n";

// "(no error)" stands for a read that finished without a ProgramError, so it can be compared in
// the same tables as error messages.
std::string fatal_of(const std::string& text) {
  auto r = read_text(text);
  return r->fatal.value_or("(no error)");
}

// A hexagonal cell with two operators, checking the derived cell words, the operator and SFAC
// layout, the defaults and the saved lines.
TEST(ReadInstructions, FillsTheParameterBlock) {
  auto r = read_text(
      "TITL P61 SeMet\n"
      "CELL 0.9792 63.4 63.4 83.8 90 90 120\n"
      "LATT -1\n"
      "SYMM -Y, X-Y, 1/3+Z\n"
      "SYMM -X, -Y, 1/2+Z\n"
      "SFAC se cu\n"
      "UNIT 48 2\n"
      "FIND 4\n"
      "NTRY 100\n"
      "HKLF 3\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  const Solver& s = *r->solver;
  EXPECT_FLOAT_EQ(r->word(1), 0.9792f);
  EXPECT_FLOAT_EQ(r->word(kWordCellA), 63.4f);
  // Word 8 holds a squared: 63.4 × 63.4 ≈ 4019.6.
  EXPECT_FLOAT_EQ(r->word(8), 63.4f * 63.4f);
  // For gamma = 120 degrees, 2ab cos gamma = 2 × 63.4² × (-0.5) ≈ -4019.6; a 90-degree angle gives
  // about zero, as word 11 shows.
  EXPECT_NEAR(r->word(13), 2 * 63.4 * 63.4 * std::cos(120 * M_PI / 180), 1e-2);
  EXPECT_NEAR(r->word(11), 0, 1e-2);
  // 1/d^2 of (1,0,0) in a hexagonal cell is 4/(3 a^2).
  EXPECT_NEAR(r->word(14), 4.0 / (3 * 63.4 * 63.4), 1e-7);
  EXPECT_NEAR(r->word(16), 1.0 / (83.8 * 83.8), 1e-8);
  EXPECT_NEAR(r->word(19), 4.0 / (3 * 63.4 * 63.4), 1e-7);
  EXPECT_GT(r->word(kWordVolume), 0);
  EXPECT_NEAR(r->word(120), 1 / 83.8, 1e-7);
  EXPECT_FLOAT_EQ(r->word(kWordLatt), -1);
  // Operators take twelve words each from word 121, the identity first: the two SYMM lines fill
  // the blocks at 133 and 145, so the last one starts at 145.
  EXPECT_EQ(s.run.last_symmetry_word, 145);
  // Within a block the nine rotation words come first, row by row, so word 134 is row 1, column 2,
  // the -1 of -Y; words +9 to +11 hold the translation, with 1/3 stored as 8/24.
  EXPECT_FLOAT_EQ(r->word(133 + 1), -1);  // -Y in row 1
  EXPECT_FLOAT_EQ(r->word(133 + 11), 8.0f / 24);
  EXPECT_FLOAT_EQ(r->word(145 + 11), 0.5f);
  // SFAC entries follow the last operator in pairs, an element code and then its UNIT count:
  // 157/158 for the first element and 159/160 for the second, so the last pair starts at 159.
  EXPECT_EQ(s.run.last_sfac_word, 145 + 10 + 4);
  EXPECT_FLOAT_EQ(r->word(157), 331);
  EXPECT_FLOAT_EQ(r->word(158), 48);
  EXPECT_FLOAT_EQ(r->word(159), 281);
  EXPECT_FLOAT_EQ(r->word(160), 2);
  // m = 1 (P), 3 operators, non-centrosymmetric.
  EXPECT_FLOAT_EQ(r->word(kWordEquivalentPositions), 3);
  // Each UNIT count is weighted by the square and the cube of the per-element value the reader
  // assigns (34 and 29 for these two entries), and the ratio is 2·s3 / s2^1.5.
  const float s2 = 48.0f * 34 * 34 + 2.0f * 29 * 29, s3 = 48.0f * 34 * 34 * 34 + 2.0f * 29 * 29 * 29;
  EXPECT_FLOAT_EQ(r->word(kWordUnitRatio), 2 * s3 / (s2 * std::sqrt(s2)));
  EXPECT_FLOAT_EQ(r->word(kWordFindAtoms), 4);
  // Without PATS the cycle count is the larger of 20 and the FIND count: max(20, 4) = 20.
  EXPECT_FLOAT_EQ(r->word(kWordFindCycles), 20);  // max(20, na) without PATS
  EXPECT_FLOAT_EQ(r->word(kWordEmin), 1.2f);
  EXPECT_FLOAT_EQ(r->word(kWordWeed), 0);
  EXPECT_FLOAT_EQ(r->word(kWordSkip), 0);
  EXPECT_FLOAT_EQ(r->word(kWordTangFtan), -0.9f);
  EXPECT_FLOAT_EQ(r->word(kWordNtry), 100);
  EXPECT_FLOAT_EQ(r->word(kWordCcMin), 10);
  EXPECT_FLOAT_EQ(r->word(kWordHklfCode), 3);
  EXPECT_FLOAT_EQ(r->word(kWordHklfScale), 1);
  // Words 90, 94 and 98 are the diagonal of the HKLF matrix, which defaults to the identity.
  EXPECT_FLOAT_EQ(r->word(90), 1);
  EXPECT_FLOAT_EQ(r->word(94), 1);
  EXPECT_FLOAT_EQ(r->word(98), 1);
  EXPECT_EQ(s.run.hklf_code, 3);
  EXPECT_FALSE(s.run.reflections_inline);
  // No PDB atoms were read, so no entry at the top of the atom list is taken.
  EXPECT_EQ(s.run.top_free_index, kLM + 1);
  // Saved lines keep their case; FIND and NTRY are not saved.
  ASSERT_EQ(s.run.n_saved_lines, 8);
  EXPECT_EQ(s.saved.lines[1], "TITL P61 SeMet");
  EXPECT_EQ(s.saved.lines[6], "SFAC se cu");
  EXPECT_EQ(s.saved.lines[8], "HKLF 3");
  // The console gets only this one line; the echo of each instruction line goes to the listing.
  EXPECT_EQ(r->console.str(), " Read instructions and process reflection data\n");
}

// With only the required instructions, each default word is checked; FIND 30 exceeds 20, so the
// cycle count follows FIND.
TEST(ReadInstructions, DefaultsOfAMinimalFile) {
  auto r = read_text(kHead + "FIND 30\nMIND -1.7\nHKLF 4\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  EXPECT_FLOAT_EQ(r->word(kWordFindCycles), 30);
  EXPECT_FLOAT_EQ(r->word(kWordEmin), 1.5f);
  EXPECT_FLOAT_EQ(r->word(kWordMindDistance), -1.7f);
  EXPECT_FLOAT_EQ(r->word(kWordMindEquivalent), -0.1f);
  EXPECT_FLOAT_EQ(r->word(kWordDlim), 1.0f);
  EXPECT_FLOAT_EQ(r->word(kWordShelDmax), 999.99f);
  EXPECT_FLOAT_EQ(r->word(kWordPsfac), 0.34f);
  EXPECT_FLOAT_EQ(r->word(kWordPrej + 1), -0.01f);
  EXPECT_FLOAT_EQ(r->word(kWordMinDistanceMeasured), 999999);
  EXPECT_FLOAT_EQ(r->solver->twin.word(1), -99);
  EXPECT_FLOAT_EQ(r->solver->twin.word(10), 0.5f);
  EXPECT_EQ(r->solver->run.hklf_code, 4);
  // seed3 stays 0 when no SEED line is given.
  EXPECT_EQ(r->solver->run.seed3, 0);
}

TEST(ReadInstructions, PatsDefaultsAndFindCycles) {
  // P1 without centre: the smallest diagonal sum is 3, so 9999 tries of Patterson seeding.
  auto r = read_text("CELL 1 30 40 50 90 90 90\nLATT -1\nSFAC SE\nUNIT 8\nPATS\nFIND 8\nHKLF 3\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  EXPECT_FLOAT_EQ(r->word(kWordPatsDistance), 100);
  EXPECT_FLOAT_EQ(r->word(kWordPatsNf), 5);
  EXPECT_FLOAT_EQ(r->word(kWordPatsCount), 9999);
  // With PATS the cycle count is the smaller of 20 and three times the FIND count: min(20, 24) =
  // 20 here, and min(20, 6) = 6 for FIND 2 below.
  EXPECT_FLOAT_EQ(r->word(kWordFindCycles), 20);  // min(20, 3 na)
  EXPECT_FLOAT_EQ(r->word(kWordEmin), 1.5f);
  // Centrosymmetric lattice, or every axis reversed by some operator: 99999.
  EXPECT_FLOAT_EQ(read_text("CELL 1 30 40 50 90 90 90\nSFAC SE\nUNIT 8\nPATS\nFIND 2\nHKLF 3\n")->word(kWordPatsCount),
                  99999);
  // -X,-Y,Z reverses X and Y and X,-Y,-Z reverses Y and Z, so between them every axis is reversed
  // and the count is 99999 without a centre.
  auto p = read_text("CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM -X,-Y,Z\nSYMM X,-Y,-Z\nSFAC SE\nUNIT 8\nPATS\nFIND 2\n");
  EXPECT_FLOAT_EQ(p->word(kWordPatsCount), 99999);
  EXPECT_FLOAT_EQ(p->word(kWordFindCycles), 6);
  // -X,Y,-Z never reverses Y; here the second PATS number is stored as the count and the third as
  // nf.
  auto q = read_text("CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM -X,Y,-Z\nSFAC SE\nUNIT 8\nPATS 50 100 3\nFIND 2\n");
  EXPECT_FLOAT_EQ(q->word(kWordPatsCount), 100);
  EXPECT_FLOAT_EQ(q->word(kWordPatsNf), 3);
}

TEST(ReadInstructions, UnitUsesTheLatticeInForceWhenItIsRead) {
  // Default LATT 1 (P, centrosymmetric): 1 x 1 operator x 2; a later LATT changes nothing.
  auto r = read_text(kHead + "LATT -4\nFIND 2\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  // kHead has no LATT, so UNIT sees the default centrosymmetric P lattice: 1 × 1 × 2 = 2, even
  // though LATT -4 is stored afterwards.
  EXPECT_FLOAT_EQ(r->word(kWordEquivalentPositions), 2);
  EXPECT_FLOAT_EQ(r->word(kWordUnitRatio), 2.0f * 34 / std::sqrt(8.0f * 34 * 34));
  EXPECT_FLOAT_EQ(r->word(kWordLatt), -4);
  // F lattice before UNIT: m = 4, and C counts as 2.
  auto f = read_text("CELL 1 30 40 50 90 90 90\nLATT -4\nSYMM -X,-Y,Z\nSFAC SE\nUNIT 8\nFIND 2\n");
  // F lattice, two operators, no centre: 4 × 2 × 1 = 8; the ratio divides the UNIT count by the
  // multiplicity 4 before the sums are formed.
  EXPECT_FLOAT_EQ(f->word(kWordEquivalentPositions), 8);
  EXPECT_FLOAT_EQ(f->word(kWordUnitRatio), 2.0f * 34 / std::sqrt(8.0f * 34 * 34 / 4));
  auto c = read_text("CELL 1 30 40 50 90 90 90\nLATT 7\nSFAC SE\nUNIT 8\nFIND 2\n");
  // LATT 7 is centrosymmetric C: 2 × 1 × 2 = 4.
  EXPECT_FLOAT_EQ(c->word(kWordEquivalentPositions), 4);
}

// PLOP lists its values from word 51 with their number in kWordPlopCount, and switches search
// words: CcMin 45, DelCc 1, Weed 0.3, Skip 0.5 and TangFtan +0.9 in place of the -0.9 seen without
// PLOP.
TEST(ReadInstructions, PlopChangesAndTestDefaults) {
  auto r = read_text(kHead + "FIND 8\nPLOP 30 40\nHKLF 3\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  EXPECT_FLOAT_EQ(r->word(kWordPlopCount), 2);
  EXPECT_FLOAT_EQ(r->word(51), 30);
  EXPECT_FLOAT_EQ(r->word(52), 40);
  EXPECT_FLOAT_EQ(r->word(kWordCcMin), 45);
  EXPECT_FLOAT_EQ(r->word(kWordDelCc), 1);
  EXPECT_FLOAT_EQ(r->word(kWordWeed), 0.3f);
  EXPECT_FLOAT_EQ(r->word(kWordSkip), 0.5f);
  EXPECT_FLOAT_EQ(r->word(kWordTangFtan), 0.9f);
  auto t = read_text(kHead + "FIND 8\nPLOP 30\nTEST\nHKLF 3\n");
  // TEST with no number after PLOP brings CcMin back to 10.
  EXPECT_FLOAT_EQ(t->word(kWordCcMin), 10);
  // A later WEED wins over PLOP's change.
  auto w = read_text(kHead + "FIND 8\nPLOP 30\nWEED -0.2\nHKLF 3\n");
  EXPECT_FLOAT_EQ(w->word(kWordWeed), 0);
  // PLOP alone with atom lines makes one pass.
  auto a = read_text(kHead + "PLOP 30\nSE1 1 0.1 0.2 0.3\nHKLF 3\n");
  ASSERT_FALSE(a->fatal) << *a->fatal;
  EXPECT_FLOAT_EQ(a->word(kWordNtry), 1);
}

// Most value instructions are read in one file; several store their numbers in an order or form
// other than as written, traced below.
TEST(ReadInstructions, ValueInstructions) {
  auto r = read_text(kHead +
                     "SHEL 2.5 99\nESEL 1.3 2.0\nSEED 1000000\nMOVE 1 1 1 -1\nFRES 3 9\nPREJ 4\nDSUL 2\n"
                     "PSMF -3\nKEEP 5\nNTPR 200\nCCWT -0.2\nTANG 0.5\nSKIP 0.3\nFIND -5 0\nPATS 3 2\nBASF 0.3\n"
                     "TWIN 0 1 0 -1 0 0 0 0 1\nPLOP 10\nHKLF -4 1.5\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  // SHEL stores its limits in reverse: 2.5 goes to the minimum word and 99 to the maximum.
  EXPECT_FLOAT_EQ(r->word(kWordShelDmax), 99);
  EXPECT_FLOAT_EQ(r->word(kWordShelDmin), 2.5f);
  EXPECT_FLOAT_EQ(r->word(kWordEmin), 1.3f);
  EXPECT_FLOAT_EQ(r->word(kWordDlim), 2.0f);
  // SEED is reduced modulo 714025: 1000000 - 714025 = 285975.
  EXPECT_EQ(r->solver->run.seed3, 1000000 % 714025);
  EXPECT_FLOAT_EQ(r->word(kWordMove + 3), -1);
  EXPECT_FLOAT_EQ(r->word(kWordFres), 3);
  EXPECT_FLOAT_EQ(r->word(kWordPrej), 4);
  // PREJ 4 sets only the first word; the second keeps -0.01.
  EXPECT_FLOAT_EQ(r->word(kWordPrej + 1), -0.01f);
  EXPECT_FLOAT_EQ(r->word(kWordDsulNss), 2);
  // DSUL with one number leaves its distance at 2.06.
  EXPECT_FLOAT_EQ(r->word(kWordDsulDss), 2.06f);
  EXPECT_FLOAT_EQ(r->word(kWordPres), -3);
  EXPECT_FLOAT_EQ(r->word(kWordKeep), 5);
  EXPECT_FLOAT_EQ(r->word(kWordNtpr), 200);
  // CCWT -0.2 is stored as 0.2.
  EXPECT_FLOAT_EQ(r->word(kWordCcwt), 0.2f);
  EXPECT_FLOAT_EQ(r->word(kWordTangFtan), 0.5f);
  // TANG with one number leaves its second word at 0.4.
  EXPECT_FLOAT_EQ(r->word(kWordTangFex), 0.4f);
  EXPECT_FLOAT_EQ(r->word(kWordSkip), 0.3f);
  EXPECT_FLOAT_EQ(r->word(kWordFindAtoms), -5);
  EXPECT_FLOAT_EQ(r->word(kWordFindCycles), 0);
  // With two PATS numbers the second becomes the count.
  EXPECT_FLOAT_EQ(r->word(kWordPatsCount), 2);
  // BASF goes into twin word 10 and the TWIN matrix into the twin words from 1, so the matrix's
  // second element, 1, is word 2.
  EXPECT_FLOAT_EQ(r->solver->twin.word(10), 0.3f);
  EXPECT_FLOAT_EQ(r->solver->twin.word(2), 1);
  EXPECT_EQ(r->solver->run.hklf_code, -4);
  // A negative HKLF code means the reflections follow in the instruction file, so the reflection
  // stream is the instruction stream itself.
  EXPECT_TRUE(r->solver->run.reflections_inline);
  EXPECT_EQ(r->solver->reflections, r->solver->instructions);
  EXPECT_FLOAT_EQ(r->word(kWordHklfScale), 1.5f);
  // An improper TWIN or HKLF matrix is warned about, in the listing only.
  const std::string warning = "\n\n ** WARNING - HKLF or TWIN matrix changes hand of axes **\n";
  // The warning is for a matrix of determinant -1; the TWIN above has determinant +1, so the
  // listing must not contain it.
  EXPECT_EQ(r->listing.str().find(warning), std::string::npos);
  // Swapping X and Y with Z unchanged has determinant -1, which raises the warning without
  // stopping the read.
  auto t = read_text(kHead + "FIND 2\nPLOP 10\nTWIN 0 1 0 1 0 0 0 0 1\n");
  ASSERT_FALSE(t->fatal) << *t->fatal;
  EXPECT_NE(t->listing.str().find(" TWIN 0 1 0 1 0 0 0 0 1" + warning), std::string::npos);
  EXPECT_EQ(t->console.str().find("WARNING"), std::string::npos);
  // After the code and the scale, the nine matrix numbers fill words 90 to 98; reversing only Z
  // gives determinant -1 and word 98 = -1.
  auto h = read_text(kHead + "FIND 2\nHKLF 4 1 1 0 0 0 1 0 0 0 -1\n");
  ASSERT_FALSE(h->fatal) << *h->fatal;
  EXPECT_NE(h->listing.str().find(warning), std::string::npos);
  EXPECT_FLOAT_EQ(h->word(98), -1);
}

// GROP 100 1.5 1.1 50 shares the PATS words: nf 100, distance 1.5, and the count stored negated as
// -50.
TEST(ReadInstructions, GropAndPdbAtoms) {
  auto r = read_text(kHead +
                     "GROP 100 1.5 1.1 50\n"
                     "FIND 4\n"
                     "HETATM    1  C   LIG A   1      10.000 -20.500   3.25    1.00\n"
                     "ATOM      2 ZN   ZN  A   2       1000    2000    3000   500\n"
                     "HKLF 3\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  const Solver& s = *r->solver;
  EXPECT_FLOAT_EQ(r->word(kWordPatsNf), 100);
  EXPECT_FLOAT_EQ(r->word(kWordPatsDistance), 1.5f);
  EXPECT_FLOAT_EQ(r->word(kWordGropDg), 1.1f);
  EXPECT_FLOAT_EQ(r->word(kWordPatsCount), -50);
  // PDB atoms are stored downward from index kLM: the first at kLM, the second at kLM - 1.
  EXPECT_EQ(s.run.top_block_start, kLM - 1);
  EXPECT_EQ(s.run.top_free_index, kLM - 1);
  EXPECT_EQ(s.atoms.type[kLM], 51);
  EXPECT_FLOAT_EQ(s.atoms.x[kLM], 10);
  EXPECT_FLOAT_EQ(s.atoms.y[kLM], -20.5f);
  EXPECT_FLOAT_EQ(s.atoms.z[kLM], 3.25f);
  EXPECT_FLOAT_EQ(s.atoms.w[kLM], 1);
  EXPECT_EQ(s.atoms.type[kLM - 1], 10 * 30 - 9);
  // Fields without a decimal point get implied decimals: 1000 becomes 1 and the occupancy 500
  // becomes 0.5.
  EXPECT_FLOAT_EQ(s.atoms.x[kLM - 1], 1);  // implied decimals
  EXPECT_FLOAT_EQ(s.atoms.w[kLM - 1], 0.5f);
  // GROP, FIND and the two PDB lines are not among the saved lines.
  EXPECT_EQ(s.run.n_saved_lines, 4);  // CELL, SFAC, UNIT, HKLF
}

// Atom lines give a name, an SFAC index, x, y, z and an optional occupancy; traced: occupancy 11
// gives 1, -11 gives -1, 10.5 gives 0.5, and none gives 1.
TEST(ReadInstructions, AtomLines) {
  auto r = read_text(
      "CELL 1 30 40 50 90 90 90\nSFAC C N O S SE\nUNIT 1 1 1 1 1\nPLOP 10\n"
      "S1 2 0.1 0.2 0.3 11\n"
      "MOVE 1 1 1 -1\n"
      "S2 5 0.1 0.2 0.3 -11\n"
      "S3 1 0.1 0.2 0.3 10.5 0.05\n"
      "S4 1 0.1 0.2 0.3\n"
      " S5 1 0.1 0.2 0.3\n"
      "HKLF 3\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  const Solver& s = *r->solver;
  // Atom lines fill from index 1 upward; the " S5" line begins with a blank and is neither taken
  // as a fifth atom nor refused.
  ASSERT_EQ(s.run.n_input_atoms, 4);
  EXPECT_EQ(s.atoms.type[1], 61);   // N
  EXPECT_FLOAT_EQ(s.atoms.w[1], 1);
  EXPECT_FLOAT_EQ(s.atoms.x[1], 0.1f);
  EXPECT_EQ(s.atoms.type[2], 331);  // SE
  EXPECT_FLOAT_EQ(s.atoms.w[2], -1);
  // MOVE 1 1 1 -1 applies to the atoms after it: x 0.1 becomes 1 - 0.1 = 0.9 and z 0.3 becomes
  // 0.7.
  EXPECT_FLOAT_EQ(s.atoms.x[2], 0.9f);
  EXPECT_FLOAT_EQ(s.atoms.z[2], 0.7f);
  EXPECT_FLOAT_EQ(s.atoms.w[3], 0.5f);
  EXPECT_FLOAT_EQ(s.atoms.w[4], 1);
}

TEST(ReadInstructions, LineGrammar) {
  // Lower case, tabs, comments, skipped keywords, a keyword of more than four letters.
  auto r = read_text(
      "cell 1.0 10 20 =   ! the cell goes on\n"
      "  30 90 90 90\n"
      "\tFIND 99\n"
      "\n"
      "AFIX 1 2 3 4 5\n"
      "sfac se\n"
      "UNIT\t8 ! 99 99\n"
      "FINDER 3\n"
      "MIND -1.5 -0.1 ! 1 2 3\n"
      "END\n"
      "FIND 7\n");
  // Traced: "UNIT 8 ! 99 99" gives one count for the one SFAC element, FINDER is taken as FIND
  // with 3, FIND 7 after END is never read, and with no HKLF line the code is 3.
  ASSERT_FALSE(r->fatal) << *r->fatal;
  // The "=" ends the first CELL line, and the next line, which starts with a blank, supplies c and
  // the three angles.
  EXPECT_FLOAT_EQ(r->word(kWordCellA + 2), 30);
  EXPECT_FLOAT_EQ(r->word(kWordCellAlpha + 2), 90);
  EXPECT_FLOAT_EQ(r->word(kWordFindAtoms), 3);
  EXPECT_FLOAT_EQ(r->word(kWordMindEquivalent), -0.1f);
  EXPECT_EQ(r->solver->run.hklf_code, 3);
  // Every line read is echoed as read (control characters blanked); lines after END are not read.
  EXPECT_EQ(r->listing.str(),
            " cell 1.0 10 20 =   ! the cell goes on\n"
            "   30 90 90 90\n"
            "  FIND 99\n"
            "  \n"
            " AFIX 1 2 3 4 5\n"
            " sfac se\n"
            " UNIT 8 ! 99 99\n"
            " FINDER 3\n"
            " MIND -1.5 -0.1 ! 1 2 3\n"
            " END\n");
  // Only the first line of a continued instruction is kept, up to its comment.
  EXPECT_EQ(r->solver->saved.lines[1], "cell 1.0 10 20 =");
}

// "SFAC C N =" and "O SE" give four elements; their codes sit at every second word after the last
// operator, and w + 7 is the UNIT count of the fourth.
TEST(ReadInstructions, ContinuedSfacTakesTheSymbolsOfEveryLine) {
  auto r = read_text("CELL 1 30 40 50 90 90 90\nSFAC C N =\n  O SE\nUNIT 10 20 30 40\nFIND 2\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  const int w = r->solver->run.last_symmetry_word + 12;
  EXPECT_FLOAT_EQ(r->word(w), 51);
  EXPECT_FLOAT_EQ(r->word(w + 2), 61);
  EXPECT_FLOAT_EQ(r->word(w + 4), 71);
  EXPECT_FLOAT_EQ(r->word(w + 6), 331);
  EXPECT_FLOAT_EQ(r->word(w + 7), 40);
}

// The HKLF line continues onto the matrix line; reading stops after it, leaving the stream at the
// first reflection.
TEST(ReadInstructions, InlineReflectionsFollowTheHklfLine) {
  auto r = read_text(kHead + "FIND 2\nHKLF -3 1 =\n 1 0 0 0 1 0 0 0 1\n   1   2   3  100.00    1.00\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  std::string next;
  std::getline(*r->solver->reflections, next);
  EXPECT_EQ(next, "   1   2   3  100.00    1.00");
}

struct FatalCase {
  std::string text;
  std::string message;
};

TEST(ReadInstructions, RefusedInstructions) {
  // Traced: a "!" in column 1 is not a comment there but an unknown keyword, printed padded to
  // four characters; "S1 2 0.1 0.2" has too few numbers to be an atom; an SFAC index of 0 or above
  // the number of elements is refused; a continuation line must start with a blank, and a tab or
  // the end of the file there is refused.
  const std::vector<FatalCase> cases = {
      {"!FIND 3\n", "UNKNOWN !    INSTRUCTION"},
      {"S1 2 0.1 0.2\n", "UNKNOWN S1   INSTRUCTION"},
      {kHead + "S1 2 0.1 0.2 0.3\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "S1 0 0.1 0.2 0.3\n", "ILLEGAL PARAMETER VALUE"},
      {"S1 1 0.1 0.2 0.3\n", "ILLEGAL PARAMETER VALUE"},
      {"FIND 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n", "WRONG NUMBER OF PARAMETERS"},
      {"ESEL 1.3 2.0 3.0\n", "WRONG NUMBER OF PARAMETERS"},
      {"CELL 1 2 3 4 5 6\n", "WRONG NUMBER OF PARAMETERS"},
      {"CELL 1 30 40 50 90 90 0.001\n", "ILLEGAL PARAMETER VALUE"},
      {"CELL 1 30 40 50 60 60 150\n", "ILLEGAL PARAMETER VALUE"},
      {"CELL 1 30 40 50 90 30 120\n", "ILLEGAL PARAMETER VALUE"},
      {"CELL 1.0 10 20 =\n30 90 90 90\n", "BAD CONTINUATION LINE"},
      {"CELL 1.0 10 20 =\n\t30 90 90 90\n", "BAD CONTINUATION LINE"},
      {"CELL 1.0 10 20 =\n", "BAD CONTINUATION LINE"},
      {"LATT 8\n", "ILLEGAL PARAMETER VALUE"},
      {"LATT 0\n", "ILLEGAL PARAMETER VALUE"},
      {"SYMM 1/7-X,Y,Z\n", "WRONG NUMBER OF PARAMETERS"},
      {"SYMM -X\n", "ILLEGAL PARAMETER VALUE"},
      {"SYMM X,Y,X\n", "ILLEGAL PARAMETER VALUE"},
      {"SYMM X,Y,Z =\n", "BAD CONTINUATION LINE"},
      {"SFAC SE\nSYMM -X,-Y,Z\n", "INSTRUCTIONS REPEATED OR IN WRONG ORDER"},
      {"UNIT 8\n", "INSTRUCTIONS REPEATED OR IN WRONG ORDER"},
      {"SFAC SE\nSFAC S\n", "MORE THAN ONE SFAC INSTRUCTION"},
      {"SFAC SE 1.0\n", "THIS FORM OF SFAC INSTRUCTION IS NOT ALLOWED"},
      {"SFAC SEX\n", "UNKNOWN ELEMENT FOR SFAC"},
      {"SFAC C N O\nUNIT 100 30\n", "SFAC AND UNIT DO NOT MATCH"},
      {"SFAC C N\nUNIT 0 0\n", "ILLEGAL PARAMETER VALUE"},
      {"CELL 1 30 40 50 90 90 90\nSFAC C\nTRIC\nUNIT 10\n", "TRIC OR TRIK MUST COME IMMEDIATELY AFTER UNIT"},
      {"HETATM    1  C   LIG A   1      10.000  20.000  30.000  1.00\nHETATM    1 XX   LIG A   1      10.000  20.000  30.000  1.00\n",
       "UNKNOWN ELEMENT ON PDB ATOM OR HETATM INSTRUCTION"},
      {"HETATM    1  C   LIG A   1      10.0x0  20.000  30.000  1.00\n", "ILLEGAL PARAMETER VALUE"},
      {"FIND 0.4\n", "ILLEGAL PARAMETER VALUE"},
      {"FIND\n", "WRONG NUMBER OF PARAMETERS"},
      {"PLOP 30 0.5\n", "ILLEGAL PARAMETER VALUE"},
      {"SEED -1\n", "ILLEGAL PARAMETER VALUE"},
      {"FRES\n", "ILLEGAL PARAMETER VALUE"},
      {"DSUL 2 0.05\n", "ILLEGAL PARAMETER VALUE"},
      {"PATS 100 0.3\n", "ILLEGAL PARAMETER VALUE"},
      {"PATS 100 5 0\n", "ILLEGAL PARAMETER VALUE"},
      {"GROP\nPATS\n", "GROP AND PATS MUTUALLY EXCLUSIVE"},
      {"PATS\nGROP\n", "GROP AND PATS MUTUALLY EXCLUSIVE"},
      {"GROP 1 2 3 0.2\n", "ILLEGAL PARAMETER VALUE"},
      {"BASF 1\n", "ILLEGAL PARAMETER VALUE"},
      {"TWIN 1 0 0 0 1 0 0 0 1.02\n", "ILLEGAL PARAMETER VALUE"},
      {"TRIC 1\n", "WRONG NUMBER OF PARAMETERS"},
      {"HKLF 2\n", "ILLEGAL PARAMETER VALUE"},
      {"HKLF 4 1 1 0 0\n", "WRONG NUMBER OF PARAMETERS"},
      {"HKLF 4 1 1 0 0 0 0 0 0 0 1\n", "ILLEGAL PARAMETER VALUE"},
      {"HKLF 4 0\n", "ILLEGAL PARAMETER VALUE"},
      {"END 3\n", "WRONG NUMBER OF PARAMETERS"},
  };
  // Each text is read by a fresh solver, so one case cannot affect the next.
  for (const auto& c : cases) EXPECT_EQ(fatal_of(c.text), c.message) << c.text;
}

// Each value instruction takes its own range of numbers; one too few or one too many is refused.
TEST(ReadInstructions, NumberCountsOfTheValueInstructions) {
  const std::string wrong = "WRONG NUMBER OF PARAMETERS";
  const std::vector<FatalCase> cases = {
      {"LATT\n", wrong},        {"LATT -1 2\n", wrong},       {"NTRY\n", wrong},
      {"NTRY 1 2\n", wrong},    {"KEEP\n", wrong},            {"SKIP 1 2\n", wrong},
      {"NTPR\n", wrong},        {"MOVE 1 1 1\n", "(no error)"}, {"MOVE 1 1\n", wrong},
      {"MOVE 1 1 1 1 1\n", wrong}, {"PREJ 1 2 3 4\n", wrong}, {"PSMF 1 2 3\n", wrong},
      {"MIND 1 2 3\n", wrong},  {"TANG 1 2 3\n", wrong},      {"TEST 1 2 3\n", wrong},
      {"DSUL\n", wrong},        {"DSUL 1 2 3\n", wrong},      {"WEED 1 2\n", wrong},
      {"CCWT 1 2\n", wrong},    {"SHEL 1\n", wrong},          {"SEED\n", wrong},
      {"PLOP 1 2 3 4 5 6 7 8 9 10 11\n", wrong},
      {"LATT 1.5\n", "ILLEGAL PARAMETER VALUE"}, {"DSUL 0.05\n", "ILLEGAL PARAMETER VALUE"},
  };
  for (const auto& c : cases) {
    // An accepted count would otherwise fail the final checks, so such a case is wrapped in kHead
    // and FIND 2.
    const std::string text = c.message == "(no error)" ? kHead + c.text + "FIND 2\n" : c.text;
    EXPECT_EQ(fatal_of(text), c.message) << c.text;
  }
}

// Numbers left out keep the words they would have gone to, except that WEED alone sets zero.
TEST(ReadInstructions, NumbersLeftOutKeepTheirWords) {
  // PLOP first sets the words it changes; then MIND 1.5 leaves the second MIND word at -0.1, TANG
  // with no number keeps 0.9 and 0.4, WEED with no number gives 0 over PLOP's 0.3, and after TEST
  // 20 DelCc is 99, not PLOP's 1.
  auto r = read_text(kHead + "FIND 8\nPLOP 30\nTEST 20\nMIND 1.5\nTANG\nWEED\nHKLF 3\n");
  ASSERT_FALSE(r->fatal) << *r->fatal;
  EXPECT_FLOAT_EQ(r->word(kWordCcMin), 20);
  EXPECT_FLOAT_EQ(r->word(kWordDelCc), 99);
  EXPECT_FLOAT_EQ(r->word(kWordMindDistance), 1.5f);
  EXPECT_FLOAT_EQ(r->word(kWordMindEquivalent), -0.1f);
  EXPECT_FLOAT_EQ(r->word(kWordTangFtan), 0.9f);
  EXPECT_FLOAT_EQ(r->word(kWordTangFex), 0.4f);
  EXPECT_FLOAT_EQ(r->word(kWordWeed), 0);
}

// Numbers no crystal has, and counts whose sums and products would leave 32-bit integers.
TEST(ReadInstructions, ValuesBeyondWhatTheSearchCanHoldAreRefused) {
  // 45 nines is about 1e45, beyond the largest float (about 3.4e38); 3000000000 is beyond the
  // largest 32-bit int, 2147483647.
  const std::string digits45(45, '9');
  const std::vector<FatalCase> cases = {
      {"CELL 1 " + digits45 + " 40 50 90 90 90\n", "ILLEGAL PARAMETER VALUE"},
      {"CELL 1 30 40 50 90 90 99999999\n", "ILLEGAL PARAMETER VALUE"},
      {"CELL 1 10000 40 50 90 90 90\n", "ILLEGAL PARAMETER VALUE"},
      {"CELL 1 30 40 50 90 180 90\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "ESEL " + digits45 + "\nFIND 2\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "FIND 3000000000\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "FIND -3000000000\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "FIND 4 3000000000\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "DSUL 3000000000\nFIND 4\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "DSUL 1 3000000000\nFIND 4\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "DSUL 1 10000\nFIND 4\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "TANG 3000000000\nFIND 4\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "PATS 3000000000\nFIND 4\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "PATS 100 3000000000\nFIND 4\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "PATS 100 5 3000000000\nFIND 4\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "FIND 4\nHKLF -3000000000\n", "ILLEGAL PARAMETER VALUE"},
      {"SYMM X,Y," + digits45 + "+Z\n", "ILLEGAL PARAMETER VALUE"},
      {"HETATM    1  C   LIG A   1      1e+99   20.000  30.000  1.00\n", "ILLEGAL PARAMETER VALUE"},
      // A letter inside a coordinate splits it: y 0 and z 34220, occupancy from the z field.
      {kHead + "SE1 1 0.71870 0R34220 0.05180 1.0000\nPLOP 2\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "SE1 1 -100 0.2 0.3\nPLOP 2\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "MOVE 99.95 0 0\nSE1 1 0.1 0.2 0.3\nPLOP 2\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "MOVE 0 0 0 0\nSE1 1 0.1 0.2 " + digits45 + "\nPLOP 2\n", "ILLEGAL PARAMETER VALUE"},
      {kHead + "SE1 1 0.1 0.2 0.3 " + digits45 + "\nPLOP 2\n", "ILLEGAL PARAMETER VALUE"},
  };
  for (const auto& c : cases) EXPECT_EQ(fatal_of(c.text), c.message) << c.text;
  // The largest counts still accepted, and a PSMF fraction of any size.
  EXPECT_EQ(fatal_of(kHead + "FIND 4 10000000\nPATS 100 10000000 10000000\nPSMF 1 3000000000\n"), "(no error)");
  EXPECT_EQ(fatal_of(kHead + "DSUL 1 9999\nFIND 4\n"), "(no error)");
  EXPECT_EQ(fatal_of(kHead + "SE1 1 99.99 -99.99 1.5 11\nPLOP 2\n"), "(no error)");
}

// A whole-cell shift changes no operator, so the translation is kept inside the cell.
TEST(ReadInstructions, SymmTranslationsAreReducedIntoTheCell) {
  struct Case {
    std::string operator_text;
    float t[3];
  };
  // Traced reductions: 999/2 = 499.5 and -4001/2 = -2000.5 both give 0.5, 32768/6 ≈ 5461.33 gives
  // 1/3 = 8/24, -1/3 gives 16/24, -1/6 gives 20/24, and whole shifts give 0.
  const Case cases[] = {
      {"-X, -Y, 1/2+Z", {0, 0, 0.5f}},
      {"-X, -Y, 999/2+Z", {0, 0, 0.5f}},
      {"-X, -Y, 2001/2+Z", {0, 0, 0.5f}},
      {"-X, -Y, -4001/2+Z", {0, 0, 0.5f}},
      {"-X, -Y, 32768/6+Z", {0, 0, 8.0f / 24}},
      {"1/2-X, -1/3-Y, Z-1/6", {0.5f, 16.0f / 24, 20.0f / 24}},
      {"X+1, Y-2, Z+3", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // SYMM may come before CELL; kHead and FIND 2 follow so that the rest of the read succeeds.
    auto r = read_text("SYMM " + c.operator_text + "\n" + kHead + "FIND 2\n");
    ASSERT_EQ(r->fatal.value_or("(no error)"), "(no error)") << c.operator_text;
    // Skips the identity block to reach the first SYMM operator; its words 9 to 11 hold the
    // translation.
    const int first = kWordFirstOperator + kWordsPerOperator;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r->word(first + 9 + i), c.t[i]) << c.operator_text << " row " << i;
  }
}

TEST(ReadInstructions, AcceptedEdgeValues) {
  // A TWIN determinant of 1.005 is accepted while 1.02 is refused among the refused instructions;
  // FIND takes at most two numbers; ESEL with no number is accepted.
  EXPECT_EQ(fatal_of(kHead + "TWIN 1 0 0 0 1 0 0 0 1.005\nPLOP 10\nFIND 2\n"), "(no error)");
  EXPECT_EQ(fatal_of(kHead + "FIND 2 0 5\n"), "WRONG NUMBER OF PARAMETERS");
  EXPECT_EQ(fatal_of(kHead + "ESEL\nFIND 2\n"), "(no error)");
  // Lines after HKLF are not read: FIND there does not count.
  EXPECT_EQ(fatal_of(kHead + "HKLF 4 1\nFIND 2\n"), "AT LEAST ONE OF PATS, GROP, FIND OR PLOP MUST BE SPECIFIED");
}

TEST(ReadInstructions, FinalChecksInTheirOrder) {
  const std::string cell = "CELL 1 30 40 50 90 90 90\n";
  const std::string pdb = "HETATM    1  C   LIG A   1      10.000  20.000  30.000  1.00\n";
  // A file without CELL fails on the cell values only after the SFAC and UNIT checks pass; FIND 4
  // 0 gets through reading and is refused here.
  const std::vector<FatalCase> cases = {
      {"FIND 2\nHKLF 3\n", "SFAC MISSING"},
      {"SFAC SE\nFIND 2\n", "UNIT MISSING"},
      {"SFAC SE\nUNIT 8\nFIND 2\n", "ILLEGAL PARAMETER VALUE"},  // no CELL
      {kHead + "FIND 4 0\n", "BAD FIND INSTRUCTION"},
      {kHead + "PATS\nSE1 1 0.1 0.2 0.3\n", "ATOM INPUT INCONSISTENT WITH PATS OR GROP"},
      {kHead + "PATS\n", "PATS AND GROP REQUIRE FIND AND/OR PLOP"},
      {kHead, "AT LEAST ONE OF PATS, GROP, FIND OR PLOP MUST BE SPECIFIED"},
      {kHead + "PLOP 30\n", "NO SOURCE OF ATOMS FOR PLOP OR BREF"},
      {kHead + "FIND 2\n" + pdb, "PDB FORMAT ATOMS REQUIRE GROP"},
      {kHead + "GROP\nFIND 2\n", "GROP REQUIRES PDB FORMAT ATOMS"},
      {kHead + "FIND 2\nTWIN 0 1 0 1 0 0 0 0 -1\n", "TWIN requires PLOP"},
      // The earlier check wins when several fail.
      {"FIND 4 0\nTWIN 0 1 0 1 0 0 0 0 -1\n", "SFAC MISSING"},
      {kHead + "PATS\nSE1 1 0.1 0.2 0.3\nTWIN 0 1 0 1 0 0 0 0 -1\n", "ATOM INPUT INCONSISTENT WITH PATS OR GROP"},
      {kHead + "GROP\nTWIN 0 1 0 1 0 0 0 0 -1\n", "PATS AND GROP REQUIRE FIND AND/OR PLOP"},
      {kHead + "FIND 2\nTWIN 0 1 0 1 0 0 0 0 -1\n" + pdb, "PDB FORMAT ATOMS REQUIRE GROP"},
  };
  for (const auto& c : cases) EXPECT_EQ(fatal_of(c.text), c.message) << c.text;
}

TEST(ReadInstructions, SavedLinesAreLimitedToSixty) {
  // FIND is not saved, so it does not count towards the sixty.
  std::string text = kHead + "FIND 2\n";
  for (int i = 0; i < 56; ++i) text += "REM line\n";
  // CELL, SFAC, UNIT, 56 REM and the HKLF line make 60.
  EXPECT_EQ(fatal_of(text + "HKLF 3\n"), "(no error)");
  // One more REM line makes 61 saved lines.
  EXPECT_EQ(fatal_of(text + "REM one more\nHKLF 3\n"), "TOO MANY INSTRUCTIONS TO SAVE FOR .res");
}

// Thirty-nine distinct operators, each its own line: with the identity they fill the words up
// to 600.
std::string thirty_nine_operators() {
  std::string text;
  // Six x translations times six z translations give 36 distinct -X,-Y,Z operators, and three
  // X,-Y,-Z lines make 39; with the identity that is 40 blocks of twelve words, 121 to 600.
  for (const char* x : {"", "1/6+", "1/3+", "1/2+", "2/3+", "5/6+"}) {
    for (const char* z : {"", "1/6+", "1/3+", "1/2+", "2/3+", "5/6+"}) text += std::string("SYMM ") + x + "-X,-Y," + z + "Z\n";
  }
  return text + "SYMM X,-Y,-Z\nSYMM 1/2+X,-Y,-Z\nSYMM 1/3+X,-Y,-Z\n";
}

TEST(ReadInstructions, OperatorsAndSfacEntriesStayInTheBlock) {
  const std::string text = "CELL 1 30 40 50 90 90 90\n" + thirty_nine_operators();
  // Any new operator is refused for lack of room, even the one-row "1/6-X", and so is an SFAC
  // entry, whose pair would go past word 600.
  EXPECT_EQ(fatal_of(text + "SYMM 1/6+X,-Y,-Z\n"), "TOO MANY SYMM OR SFAC ENTRIES");
  EXPECT_EQ(fatal_of(text + "SYMM 1/6-X\n"), "TOO MANY SYMM OR SFAC ENTRIES");
  EXPECT_EQ(fatal_of(text + "SFAC C\n"), "TOO MANY SYMM OR SFAC ENTRIES");
  // With the block full, a line that repeats an operator still adds nothing: the file ends as
  // the one without it does.
  auto full = read_text(text + "SYMM X,Y,Z\nSYMM -X,-Y,Z\nSYMM 1/2+X,-Y,-1-Z\n");
  EXPECT_EQ(full->fatal, read_text(text)->fatal);
  EXPECT_NE(full->fatal, "TOO MANY SYMM OR SFAC ENTRIES");
  // 121 + 12 × 39 = 589, the start of the last block.
  EXPECT_EQ(full->solver->run.last_symmetry_word, 121 + 12 * 39);
}

// A SYMM line that gives the identity, which the file leaves implied, or an operator a line
// before it gave (translations taken modulo whole cells) adds nothing: the block, the operator
// list and the number of equivalent positions are those of the file without it.
TEST(ReadInstructions, SymmLinesThatRepeatAnOperatorAddNothing) {
  // Reference: LATT -1 with two operators, three with the identity.
  const std::string twin = "CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM -X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\n";
  const std::string tail = "SFAC SE\nUNIT 8\nFIND 2\nHKLF 3\n";
  // Traced: the identity written out; 1+X,Y,-1+Z, the identity shifted by whole cells; an exact
  // repeat; -1/2+Z, which is 1/2+Z less one cell; and 1-X,-Y,0.5+Z, the first operator shifted one
  // cell in x.
  const std::string cases[] = {
      "CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM X, Y, Z\nSYMM -X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\n",
      "CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM -X, -Y, 1/2+Z\nSYMM 1+X, Y, -1+Z\nSYMM -X, 1/2+Y, 1/2-Z\n",
      "CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM -X, -Y, 1/2+Z\nSYMM -X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\n",
      "CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM -X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\nSYMM -X, -Y, -1/2+Z\n",
      "CELL 1 30 40 50 90 90 90\nLATT -1\nSYMM -X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\nSYMM 1-X, -Y, 0.5+Z\n",
  };
  auto expected = read_text(twin + tail);
  ASSERT_FALSE(expected->fatal) << *expected->fatal;
  for (const std::string& text : cases) {
    auto got = read_text(text + tail);
    ASSERT_FALSE(got->fatal) << *got->fatal;
    EXPECT_EQ(got->solver->run.last_symmetry_word, expected->solver->run.last_symmetry_word) << text;
    EXPECT_EQ(got->solver->run.last_sfac_word, expected->solver->run.last_sfac_word) << text;
    // All 600 words must match, not only the counters, so a repeated operator leaves no trace
    // anywhere in the block.
    for (int w = 1; w <= 600; ++w) EXPECT_EQ(got->word(w), expected->word(w)) << text << " word " << w;
    ASSERT_EQ(got->solver->symmetry.operators.size(), 3u) << text;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(got->solver->symmetry.operators[i].rotation, expected->solver->symmetry.operators[i].rotation) << text;
      EXPECT_EQ(got->solver->symmetry.operators[i].translation, expected->solver->symmetry.operators[i].translation)
          << text;
    }
  }
}

// The terms of a SYMM translation are summed exactly before the search takes its 24ths of the
// sum: a translation spanning many whole cells, or written as a sum of fractions or decimals,
// gives the block and the operators of the one fraction it makes.
TEST(ReadInstructions, SymmTranslationsWrittenAsSumsReadAsTheirSum) {
  // Hexagonal cell with two operators; the reference gives each translation as a single fraction.
  const std::string head = "CELL 1 30 30 50 90 90 120\nLATT -1\n";
  const std::string tail = "SFAC SE\nUNIT 6\nFIND 2\nHKLF 3\n";
  const std::string twin = "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 2/3+Z\n";
  // Traced: near 524288 consecutive floats are 1/16 apart, so a float sum 524288 + 2/3 would land
  // on 524288.6875, yet the block must match 2/3; 1/3+1/3 = 2/3; 999999+1/3 reduces to 1/3 and
  // -1/3 to 2/3; 0.1+0.2333 = 0.3333 gives 8/24.
  const std::string cases[] = {
      "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 524288+2/3+Z\n",
      "SYMM -Y, X-Y, 1/3+Z\nSYMM -X+Y, -X, 1/3+1/3+Z\n",
      "SYMM -Y, X-Y, 999999+1/3+Z\nSYMM -X+Y, -X, -1/3+Z\n",
      "SYMM -Y, X-Y, 0.1+0.2333+Z\nSYMM -X+Y, -X, 2/3+Z\n",
  };
  auto expected = read_text(head + twin + tail);
  ASSERT_FALSE(expected->fatal) << *expected->fatal;
  for (const std::string& text : cases) {
    auto got = read_text(head + text + tail);
    ASSERT_FALSE(got->fatal) << *got->fatal;
    EXPECT_EQ(got->solver->run.last_symmetry_word, expected->solver->run.last_symmetry_word) << text;
    for (int w = 1; w <= 600; ++w) EXPECT_EQ(got->word(w), expected->word(w)) << text << " word " << w;
    ASSERT_EQ(got->solver->symmetry.operators.size(), 3u) << text;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(got->solver->symmetry.operators[i].translation, expected->solver->symmetry.operators[i].translation)
          << text;
    }
  }
}

}  // namespace
}  // namespace torqad

namespace torqad {
namespace {

// A stream whose device fails on the first read.
struct FailingBuffer : std::streambuf {
  // An exception thrown from underflow is caught by the istream, which sets badbit and rethrows
  // only when exceptions() includes badbit.
  int_type underflow() override { throw std::ios_base::failure("device error"); }
};

// With no exception mask set, the failing read shows only as a bad stream; the reader must report
// it as a read error and not take it for the end of the file.
TEST(ReadInstructions, ReadErrorIsFatal) {
  Solver s;
  FailingBuffer buffer;
  std::istream input(&buffer);
  std::ostringstream console;
  s.instructions = &input;
  s.out.console = &console;
  try {
    read_instructions(s);
    FAIL() << "a failing device read as the end of the file";
  } catch (const torqa::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), "ERROR READING INSTRUCTION FILE");
  }
}

TEST(ReadInstructions, AtomLinesAndPdbAtomsShareTheAtomList) {
  const std::string pdb = "HETATM    1  C   LIG A   1      10.000  20.000  30.000  1.00\n";
  std::string text = "CELL 1 30 40 50 90 90 90\nSFAC C\nUNIT 1\nPLOP 10\n" + pdb;
  // Counting from 1 and stopping before kLM - 1, the loop adds kLM - 2 atom lines named A.
  for (int i = 1; i < kLM - 1; ++i) text += "A 1 0 0 0\n";
  // One PDB atom and LM - 2 atom lines leave one free entry; one more line fills it.
  auto full = read_text(text + "A 1 0 0 0\n");
  // The list is full but not overrun: reading ends at the final checks (no GROP for the PDB atom).
  EXPECT_EQ(full->fatal.value_or(""), "PDB FORMAT ATOMS REQUIRE GROP");
  // n_input_atoms counts only the atom lines, kLM - 1 of them; with the PDB atom at index kLM
  // every entry is in use.
  EXPECT_EQ(full->solver->run.n_input_atoms, kLM - 1);
  // One more atom of either kind gives TOO MANY ATOMS.
  EXPECT_EQ(fatal_of(text + "A 1 0 0 0\nA 1 0 0 0\n"), "TOO MANY ATOMS");
  EXPECT_EQ(fatal_of(text + "A 1 0 0 0\n" + pdb), "TOO MANY ATOMS");
}

}  // namespace
}  // namespace torqad
