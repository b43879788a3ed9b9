// Instruction input of torqac: keyword lines, synonyms, comments, refusals and the set-up of
// cell, storage, wavelength and RIP runs.
#include "torqac/instructions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/free_format.hpp"
#include "common/program_error.hpp"
#include "torqac/reflection_input.hpp"
#include "torqac_test_helpers.hpp"

namespace torqac {
namespace {

// Holds one run that writes to a string stream and uses the test clock. Lines go into the run one
// at a time, and set_up_run is called separately where a test needs it.
struct Fixture {
  std::ostringstream out;
  torqa::Clock clock = testing::test_clock();
  TorqacRun run{out, clock};

  void lines(const std::vector<std::string>& text) {
    for (const auto& line : text) read_instruction_line(run, line);
  }
  // Returns the text of keyword slot k with leading and trailing blanks cut. A slot that is empty
  // or holds only blanks gives "".
  std::string slot(int k) const {
    const std::string& s = run.slots.text[static_cast<size_t>(k)];
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
  }
};

// Reads every line and then sets up the run. It returns the message of the first ProgramError that
// either step throws, or "" when both succeed, so refusals while reading and refusals at set-up
// are compared the same way.
std::string error_of(const std::vector<std::string>& lines) {
  Fixture f;
  try {
    f.lines(lines);
    set_up_run(f.run);
  } catch (const torqa::ProgramError& e) {
    return e.what();
  }
  return "";
}

TEST(InstructionLines, KeywordsSynonymsAndComments) {
  Fixture f;
  // Covers a lower-case keyword, an indented line that is skipped, the synonyms SIRAS and BEFORE,
  // '#' and REMARK/rem/REM lines, a trailing '!' comment, PEAKS read by its first four columns, a
  // bare NTRY and an empty line.
  f.lines({"cell 10 20 30 90 90 90", " FIND 3", "SIRAS d.sca", "# NTRY 5", "REMARK x", "rem y", "REM",
           "Sad Peak.sca", "BEFORE before.hkl", "MIND 1 ! comment", "PEAKS p.sca", "NTRY", ""});
  EXPECT_EQ(f.slot(kCell), "10 20 30 90 90 90");
  EXPECT_FALSE(f.run.slots.given(kFind)) << "an indented line is no instruction";
  EXPECT_EQ(f.slot(kSira), "d.sca");
  // Neither the '#' line nor the bare NTRY marks the slot as given.
  EXPECT_FALSE(f.run.slots.given(kNtry));
  EXPECT_EQ(f.slot(kSad), "Peak.sca") << "the value keeps its case";
  EXPECT_EQ(f.slot(kNat), "before.hkl");
  EXPECT_EQ(f.slot(kMind), "1");
  EXPECT_EQ(f.slot(kPeak), "S p.sca") << "the keyword is its first four columns";
  // NAT (given as BEFORE), SAD, SIRA and PEAK each add a data-set bit; CELL and MIND add none.
  EXPECT_EQ(f.run.data_set_mask, data_set_bit(kNat) | data_set_bit(kSad) | data_set_bit(kSira) | data_set_bit(kPeak));
  EXPECT_EQ(f.run.settings.rip_mode, 0);

  Fixture g;
  // AFTER fills the RIP slot. RIPA leaves that text in place but sets rip_mode to -1.
  g.lines({"AFTER after.hkl", "RIPA r.sca"});
  EXPECT_EQ(g.slot(kRip), "after.hkl");
  EXPECT_EQ(g.run.settings.rip_mode, -1) << "the later of RIP and RIPA wins";
  // SMAD may be repeated without a refusal, and after these lines the data-set mask is still 0.
  g.lines({"SMAD", "SMAD"});
  EXPECT_EQ(g.run.settings.fa_weight, 0.0f);
  EXPECT_EQ(g.run.data_set_mask, 0);
}

TEST(InstructionLines, RefusedLines) {
  // Each case is refused while its lines are read, before any set-up. The message pads the keyword
  // to four columns, so XYZ is followed by two spaces. Synonyms share one slot, so BEF followed by
  // NAT counts as a repeat, and NATIVE is read as the unknown keyword NATI.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"XYZ 1"}, " ** Bad or missing XYZ  instruction **"},
      {{"CELL 1 2 3 90 90 90", "CELLS 1 2 3 90 90 90"}, " ** Repeated CELL instruction **"},
      {{"NAT a.hkl", "nat b.hkl"}, " ** Repeated NAT  instruction **"},
      {{"BEF a.hkl", "NAT b.hkl"}, " ** Repeated NAT  instruction **"},
      {{"SIRA a.sca", "SIRAS b.sca"}, " ** Repeated SIRA instruction **"},
      {{"RIPW 1.01"}, " ** Bad or missing RIPW instruction **"},
      {{"RIPW -0.001"}, " ** Bad or missing RIPW instruction **"},
      {{"RIPW"}, " ** Bad or missing RIPW instruction **"},
      {{"RIPW x"}, " ** Bad or missing RIPW instruction **"},
      {{"DSCA 0.009"}, " ** Bad or missing DSCA instruction **"},
      {{"DSCA 100.5"}, " ** Bad or missing DSCA instruction **"},
      {{"NATIVE a.hkl"}, " ** Bad or missing NATI instruction **"},
  };
  // A fresh Fixture per case keeps one case's slots from causing a repeat in the next. A case that
  // throws nothing leaves got empty and fails.
  for (const auto& [lines, message] : cases) {
    Fixture f;
    std::string got;
    try {
      f.lines(lines);
    } catch (const torqa::ProgramError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, message) << lines[0];
  }
  Fixture ok;
  // The accepted values sit just inside the refused ones. RIPW 1.0001 and -0.0001 pass where 1.01
  // and -0.001 fail. DSCA 0.01 and 100 pass where 0.009 and 100.5 fail.
  EXPECT_NO_THROW(ok.lines({"RIPW 1.0001", "DSCA 0.01"}));
  EXPECT_FLOAT_EQ(ok.run.settings.ripw_weight, 1.0001f);
  EXPECT_FLOAT_EQ(ok.run.settings.dsca_factor, 0.01f);
  Fixture ok2;
  EXPECT_NO_THROW(ok2.lines({"RIPW -0.0001", "DSCA 100"}));
}

TEST(RunSetUp, RefusedInstructionSets) {
  const std::string cell = "CELL 50 60 70 90 90 90";
  // Set-up refuses a CELL with five numbers, an edge of 0.05, or angle triples no cell has. It
  // also refuses a missing or refused SPAG, and MAXM 2148: at 1000000 per unit, as
  // CellWavelengthAndStorage shows, that would be 2148000000, just above 2^31 - 1. The last three
  // cases set up with no error.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"SPAG P21", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{"CELL 50 60 70 90 90", "SPAG P21", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{"CELL 50 60 0.05 90 90 90", "SPAG P21", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{"CELL 50 60 70 90 9 90", "SPAG P21", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{"CELL 50 60 70 60 60 170", "SPAG P1", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{"CELL 50 60 70 150 150 150", "SPAG P1", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{"CELL 50 60 70 90 30 120", "SPAG P1", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{"CELL 1e99 60 70 90 90 90", "SPAG P1", "SAD a.sca"}, " ** Bad or missing CELL instruction **"},
      {{cell, "SPAG P-1", "SAD a.sca"}, " ** Bad or missing SPAG instruction **"},
      {{cell, "SAD a.sca"}, " ** Bad or missing SPAG instruction **"},
      {{cell, "SPAG P1", "SAD a.sca", "MAXM 2148"}, " ** Bad or missing MAXM instruction **"},
      {{cell, "SPAG P1", "SAD a.sca"}, ""},
      {{cell, "SPAG P1", "PEAK a.sca", "LREM b.sca"}, ""},
      {{cell, "SPAG P1", "NAT a.sca", "RIP b.sca"}, ""},
  };
  for (const auto& [lines, message] : cases) {
    std::string joined;
    // The lines are joined with ' / ' only to name the failing case in the test output.
    for (const auto& l : lines) joined += l + " / ";
    EXPECT_EQ(error_of(lines), message) << joined;
  }
}

// Cells no crystal has, and a seventh CELL value that cannot be read: the wavelength never
// becomes an edge.
TEST(RunSetUp, CellsOutsideTheRangeOfCrystalsAreRefused) {
  const std::string message = " ** Bad or missing CELL instruction **";
  for (const char* cell : {"CELL 0.98 50 60 70 90 90 12O", "CELL 0.98 50 60 70 90 90 nan", "CELL 0.98 50 60 70 90 90 1e39",
                           "CELL 1e38 60 80 90 90 90", "CELL 50 60 70 90 2147483648 90", "CELL 50 60 70 90 90 99999999",
                           "CELL 10000 60 70 90 90 90", "CELL 0.98 50 60 70 90 180 90", "CELL inf 60 70 90 90 90"}) {
    // Refused here are a letter O in place of a zero, nan, inf and 1e39 as values, edges of 10000
    // and 1e38, and angles of 180, 2147483648 and 99999999. Only SPAG P1 and a SAD file follow, so
    // the cell alone decides.
    EXPECT_EQ(error_of({cell, "SPAG P1", "SAD a.sca"}), message) << cell;
  }
  // An edge of 9999.9 after a wavelength is accepted, so the edge limit lies between 9999.9 and
  // 10000.
  EXPECT_EQ(error_of({"CELL 0.98 9999.9 60 70 90 90 90", "SPAG P1", "SAD a.sca"}), "");
}

// A cell must have the shape of the space group's lattice: edges it makes equal within 1 %,
// angles it fixes within 1 degree of 90 or 120, angles it makes equal within 1 degree of
// each other. R groups are checked in the setting the cell selects.
TEST(RunSetUp, CellsThatContradictTheLatticeAreRefused) {
  struct Case {
    const char* spag;
    const char* cell;
    bool accepted;
  };
  // For example, I41 with b = 40.3 against a = 40 differs by 0.75 % and passes, while P4 with 40.5
  // differs by 1.25 % and fails. An angle of 91 passes and 91.5 fails.
  const Case cases[] = {
      // triclinic: any cell
      {"P1", "CELL 50 60 70 80 95 105", true},
      {"C1", "CELL 50 60 70 70 100 110", true},
      // monoclinic, b the twofold axis: alpha and gamma right angles, beta free
      {"P21", "CELL 50 60 70 90 103.5 90", true},
      {"P 1 21 1", "CELL 50 60 70 91 103.5 89", true},
      {"C2", "CELL 50 60 70 90 110 90", true},
      {"P2", "CELL 50 60 70 91.5 103.5 90", false},
      {"P21", "CELL 50 60 70 90 103.5 88.5", false},
      {"I2", "CELL 50 60 70 90 90 110", false},  // a cell with c unique
      // orthorhombic: three right angles, edges free
      {"P212121", "CELL 50 60 70 90 90 90", true},
      {"I222", "CELL 50 60 70 91 89 90", true},
      {"C2221", "CELL 50 60 70 90 90 92", false},
      {"F222", "CELL 50 60 70 88 90 90", false},
      // tetragonal: a = b, right angles
      {"P41212", "CELL 40 40 60 90 90 90", true},
      {"I41", "CELL 40 40.3 60 90 90 90", true},
      {"P4", "CELL 40 40.5 60 90 90 90", false},
      {"I4122", "CELL 40 40 60 90 90 120", false},
      {"P42212", "CELL 40 60 40 90 90 90", false},
      // trigonal and hexagonal on hexagonal axes: a = b, alpha = beta = 90, gamma = 120
      {"P61", "CELL 63.4 63.4 83.8 90 90 120", true},
      {"P6522", "CELL 63.4 63.4 83.8 90 90 121", true},
      {"P3221", "CELL 63.4 63.4 83.8 89.2 90.8 120", true},
      {"P61", "CELL 1 63.4 83.8 90 90 120", false},  // the wavelength left out: a = 1 A
      {"P31", "CELL 63.4 64.5 83.8 90 90 120", false},
      {"P312", "CELL 63.4 63.4 83.8 90 90 121.5", false},
      {"P63", "CELL 63.4 63.4 83.8 90 91.5 120", false},
      {"P622", "CELL 63.4 63.4 83.8 90 90 90", false},
      // rhombohedral groups on hexagonal axes, selected by the cell or typed as H
      {"R3", "CELL 60 60 119.7 90 90 120", true},
      {"R32", "CELL 60 60.5 119.7 90 90 120", true},
      {"H32", "CELL 60 60 119.7 90 90 120", true},
      {"R3", "CELL 60 61 119.7 90 90 120", false},
      {"R32", "CELL 60 60 119.7 90 92 120", false},
      {"H3", "CELL 50 50 50 80 80 80", false},
      // rhombohedral axes: a = b = c, alpha = beta = gamma
      {"R3", "CELL 50 50 50 80 80 80", true},
      {"R32", "CELL 50 50.3 49.8 80 80.5 79.8", true},
      {"R3", "CELL 50 50 50 80 80 82", false},
      {"R32", "CELL 50 52 50 80 80 80", false},
      {"R3", "CELL 50 50 50 90 90 110", false},  // gamma - beta of 20 keeps rhombohedral axes
      // cubic: a = b = c, right angles
      {"P213", "CELL 80 80 80 90 90 90", true},
      {"F432", "CELL 80 80.4 79.9 90.5 90 89.5", true},
      {"I23", "CELL 80 80 82 90 90 90", false},
      {"I4132", "CELL 80 80 80 90 90 91.5", false},
      {"P4332", "CELL 80 80 80 80 80 80", false},
  };
  for (const Case& c : cases) {
    const std::string expected = c.accepted ? "" : " ** Bad or missing CELL instruction **";
    // SPAG is prefixed to the symbol and a SAD file is added so that set-up reaches the cell
    // check. An accepted cell expects an empty message.
    EXPECT_EQ(error_of({c.cell, std::string("SPAG ") + c.spag, "SAD a.sca"}), expected) << c.spag << " / " << c.cell;
  }
}

// Values copied into the search's instruction file must be numbers the search reads as
// written and accepts; otherwise the keyword is refused before any file is read.
TEST(InstructionLines, SearchValuesTheSearchCannotTakeAreRefused) {
  const std::string head[] = {"CELL 63.4 63.4 83.8 90 90 120", "SPAG P61", "SAD a.sca"};
  struct Case {
    const char* line;
    const char* message;  // empty: accepted
  };
  // Values must be finite and of the right count. SHEL needs a second value, NTRY takes only one
  // and FIND at most two. Commas and a leading '.' are read, a negative FIND and a bare ESEL are
  // accepted, FIND 41666 passes where 100000 fails, and DSUL 1 9999 passes where 1 10000 fails.
  const Case cases[] = {
      {"FIND inf", " ** Bad or missing FIND instruction **"},
      {"FIND 0", " ** Bad or missing FIND instruction **"},
      {"FIND 3000000000", " ** Bad or missing FIND instruction **"},
      {"FIND 4 1e3", " ** Bad or missing FIND instruction **"},
      {"FIND 4 20 3", " ** Bad or missing FIND instruction **"},
      {"FIND 100000", " ** Bad or missing FIND instruction **"},  // UNIT 2400000 has no room
      {"SHEL 999 nan", " ** Bad or missing SHEL instruction **"},
      {"SHEL 999", " ** Bad or missing SHEL instruction **"},
      {"MIND -2 -inf", " ** Bad or missing MIND instruction **"},
      {"ESEL 1.3 x", " ** Bad or missing ESEL instruction **"},
      {"DSUL 3 0.05", " ** Bad or missing DSUL instruction **"},
      {"DSUL 3000000000", " ** Bad or missing DSUL instruction **"},
      {"DSUL 1 30000", " ** Bad or missing DSUL instruction **"},
      {"DSUL 1 10000", " ** Bad or missing DSUL instruction **"},
      {"NTRY 1 2", " ** Bad or missing NTRY instruction **"},
      {"NTRY 1000000000000000000000000000000000000000000", " ** Bad or missing NTRY instruction **"},
      {"FIND 41666", ""},
      {"FIND -4 20", ""},
      {"SHEL 999 2.5", ""},
      {"MIND -1.5, -.1", ""},
      {"ESEL", ""},
      {"DSUL 3 2.06", ""},
      {"DSUL 1 9999", ""},
      {"NTRY 1000000", ""},
  };
  // Each case line follows the three head lines, and the whole set goes through set_up_run.
  for (const Case& c : cases) {
    EXPECT_EQ(error_of({head[0], head[1], head[2], c.line}), c.message) << c.line;
  }
}

TEST(RunSetUp, CellWavelengthAndStorage) {
  struct Case {
    std::vector<std::string> lines;
    float wavelength;
    std::int64_t capacity;
  };
  // The defaults are wavelength 0.98 and capacity 2000000. SFAC BR sets 0.92 but SFAC Br does not,
  // and a wavelength written in CELL wins over SFAC BR, yet a leading 0.05 is not taken. MAXM 1
  // gives 1000000, while 0, -4 and x are ignored rather than refused.
  const Case cases[] = {
      {{"CELL 50 60 70 90 90 90"}, 0.98f, 2000000},
      {{"CELL 50 60 70 90 90 90", "SFAC BR"}, 0.92f, 2000000},
      {{"CELL 50 60 70 90 90 90", "SFAC Br"}, 0.98f, 2000000},
      {{"CELL 0.05 50 60 70 90 90 90"}, 0.98f, 2000000},
      {{"CELL 1.5418 50 60 70 90 90 90", "SFAC BR"}, 1.5418f, 2000000},
      {{"CELL 50,60,70,90,90,90", "MAXM 1"}, 0.98f, 1000000},
      {{"CELL 50 60 70 90 90 90", "MAXM 0"}, 0.98f, 2000000},
      {{"CELL 50 60 70 90 90 90", "MAXM -4"}, 0.98f, 2000000},
      {{"CELL 50 60 70 90 90 90", "MAXM x"}, 0.98f, 2000000},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.lines(c.lines);
    // SPAG and SAD follow the case lines so that set-up can finish. c.lines.back() only names the
    // case when it fails.
    f.lines({"SPAG P21", "SAD a.sca"});
    set_up_run(f.run);
    EXPECT_FLOAT_EQ(f.run.symmetry.cell.wavelength, c.wavelength) << c.lines.back();
    EXPECT_EQ(f.run.settings.capacity, c.capacity) << c.lines.back();
    // The run's data store takes the same capacity as the settings.
    EXPECT_EQ(f.run.data.capacity, c.capacity);
  }
}

TEST(RunSetUp, ReciprocalMetricGivesResolution) {
  Fixture f;
  f.lines({"CELL 63.4 63.4 83.8 90 90 120", "SPAG P61", "SAD a.sca"});
  set_up_run(f.run);
  const CellSymmetry& s = f.run.symmetry;
  // d(h00) of a hexagonal cell is a sin(60 degrees); d(00l) is c / l.
  EXPECT_NEAR(1.0f / std::sqrt(s.s_squared(1, 0, 0)), 63.4f * std::sqrt(3.0f) / 2.0f, 1e-3f);
  EXPECT_NEAR(1.0f / std::sqrt(s.s_squared(0, 0, 4)), 83.8f / 4.0f, 1e-4f);
  // h and k of one sign are closer together than of opposite signs at 120 degrees.
  EXPECT_NEAR(s.s_squared(1, 1, 0), 3.0f * s.s_squared(1, 0, 0), 1e-6f);
  EXPECT_NEAR(s.s_squared(1, -1, 0), s.s_squared(1, 0, 0), 1e-6f);
  // 63.4 * 63.4 * 83.8 * 0.75 is about 252629, so a tolerance of 1 checks it to a few parts per
  // million.
  EXPECT_NEAR(s.abc_d(), 63.4f * 63.4f * 83.8f * 0.75f, 1.0f);
  EXPECT_EQ(s.space_group.operators.size(), 6u);
}

TEST(RunSetUp, ScaleFactorAndRipMapping) {
  Fixture sir;
  sir.lines({"CELL 50 60 70 90 90 90", "SPAG P21", "NAT n.hkl", "SIR d.hkl", "DSCA 0.5"});
  set_up_run(sir.run);
  // In a SIR run the given DSCA 0.5 is stored as 2.0.
  EXPECT_FLOAT_EQ(sir.run.settings.dsca_factor, 2.0f);

  Fixture rip;
  rip.lines({"CELL 50 60 70 90 90 90", "SPAG P21", "NAT n.hkl", "RIP after.hkl", "DSCA 0.5"});
  set_up_run(rip.run);
  EXPECT_FLOAT_EQ(rip.run.settings.dsca_factor, 0.5f) << "a RIP run keeps DSCA as given";
  EXPECT_EQ(rip.run.experiment.kind, ExperimentKind::kRip);
  EXPECT_EQ(rip.run.experiment.data_sets, kMaskSir);
  // In a RIP run the RIP file is moved into the SIR slot, and the data sets become the SIR mask.
  EXPECT_EQ(rip.slot(kSir), "after.hkl");

  Fixture ripas;
  ripas.lines({"CELL 50 60 70 90 90 90", "SPAG P21", "NAT n.hkl", "RIPA after.sca", "RIPW 0.3"});
  set_up_run(ripas.run);
  EXPECT_EQ(ripas.run.experiment.kind, ExperimentKind::kRipas);
  EXPECT_EQ(ripas.run.experiment.data_sets, kMaskRipas);
  // In a RIPA run the NAT file goes to the HREM slot and the RIPA file to the INFL slot, while
  // RIPW is kept as given.
  EXPECT_EQ(ripas.slot(kHrem), "n.hkl");
  EXPECT_EQ(ripas.slot(kInfl), "after.sca");
  EXPECT_FLOAT_EQ(ripas.run.settings.ripw_weight, 0.3f);
}

TEST(FreeFormat, NumbersFromTheStartOfAText) {
  // read_free_numbers reads the first n numbers, separated by blanks or commas, and ignores any
  // text after them. It fails when a non-number or the end of the text comes first.
  EXPECT_EQ(read_free_numbers(" 1 2,3 x", 3), (std::vector<float>{1, 2, 3}));
  EXPECT_FALSE(read_free_numbers(" 1 2 x", 3));
  EXPECT_FALSE(read_free_numbers("", 1));
  EXPECT_EQ(torqa::read_first_free_int(" 12 x"), 12);
  // read_first_free_int skips a leading comma. It fails on empty text and on "12.0".
  EXPECT_EQ(torqa::read_first_free_int(",7,8"), 7);
  EXPECT_FALSE(torqa::read_first_free_int(""));
  EXPECT_FALSE(torqa::read_first_free_int("12.0"));
  auto cell = read_cell_constants("0.9792 50 60 70 90 90 90");
  ASSERT_TRUE(cell);
  EXPECT_FLOAT_EQ((*cell)[0], 0.9792f);
  // With six numbers, element 0 is -1 where a wavelength would go, the six cell values fill
  // elements 1 to 6, and the '!' comment is not read.
  cell = read_cell_constants("50 60 70 90 90 90 ! six");
  ASSERT_TRUE(cell);
  EXPECT_FLOAT_EQ((*cell)[0], -1.0f);
  EXPECT_FLOAT_EQ((*cell)[6], 90.0f);
}

}  // namespace
}  // namespace torqac
