// Tests of torqae's heavy-atom site input: atom lines, MOVE, SFAC and UNIT, the -h limit and bad lines.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/program_error.hpp"
#include "torqae/input/header_input.hpp"
#include "torqae/input/site_input.hpp"

namespace torqae {
namespace {

const char* const kHeader =
    "TITL sites\n"
    "CELL 1.0 40 50 60 90 90 90\n"
    "LATT -1\n"
    "SFAC SE S\n";

struct SiteResult {
  std::unique_ptr<HeavyAtomSites> sites = std::make_unique<HeavyAtomSites>();
  CellSymmetryTable table = initial_cell_symmetry_table();
  SavedInstructionLines saved;
  InputMode mode = InputMode::normal;
  std::string error;
};

// The header pass and then the atom pass over one file, as in the normal mode.
SiteResult read_res(const std::string& atoms, std::int32_t h_limit = 0) {
  SiteResult r;
  std::istringstream in(kHeader + atoms);
  HeaderLines lines(in);
  try {
    read_header(lines, HeaderKind::instruction_file, r.table, r.saved.sfac);
    read_sites(lines, r.mode, h_limit, r.table, r.saved, *r.sites);
  } catch (const torqa::ProgramError& e) {
    r.error = e.what();
  }
  return r;
}

TEST(TorqaeSites, AtomLineCoordinatesAndWeight) {
  SiteResult r = read_res("UNIT 8 8\nSE1 1 0.25 0.5 11.0 1.2\nS2  2 5.5 -7.0 0.125 10.5 0.3\nHKLF 3\nSE3 1 0 0 0 1\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.sites->n, 2);
  EXPECT_FLOAT_EQ(r.sites->x[1], 0.25f);
  EXPECT_FLOAT_EQ(r.sites->y[1], 0.5f);
  EXPECT_FLOAT_EQ(r.sites->z[1], 1.0f);
  EXPECT_FLOAT_EQ(r.sites->weight[1], 40.8f);
  // Each value less its nearest multiple of ten (halves away from zero).
  EXPECT_FLOAT_EQ(r.sites->x[2], -4.5f);
  EXPECT_FLOAT_EQ(r.sites->y[2], 3.0f);
  EXPECT_FLOAT_EQ(r.sites->z[2], 0.125f);
  EXPECT_FLOAT_EQ(r.sites->weight[2], 16.0f * 0.5f);
  EXPECT_EQ(r.saved.unit, "UNIT 8 8");
  EXPECT_EQ(r.saved.sfac, "SFAC SE S");
}

TEST(TorqaeSites, MoveAppliesToTheLinesAfterIt) {
  SiteResult r = read_res("SE1 1 0.1 0.2 0.3 1\nMOVE 1 1 1 -1\nSE2 1 0.1 0.2 0.3 1\nMOVE 0.5 0 0\nSE3 1 0.1 0.2 0.3 1\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.sites->n, 3);
  EXPECT_FLOAT_EQ(r.sites->x[1], 0.1f);
  EXPECT_FLOAT_EQ(r.sites->x[2], 0.9f);
  EXPECT_FLOAT_EQ(r.sites->y[2], 0.8f);
  EXPECT_FLOAT_EQ(r.sites->z[2], 0.7f);
  EXPECT_FLOAT_EQ(r.sites->x[3], 0.6f);  // multiplier 1 when only three numbers are given
  EXPECT_FLOAT_EQ(r.sites->y[3], 0.2f);
}

TEST(TorqaeSites, HLimitAndSkippedLines) {
  const std::string atoms =
      "REM SE9 1 0.1 0.1 0.1 1\nFVAR 1.0 2.0 3.0 4.0 5.0\nFIND 4\nPLOP 4 5 6\n"
      "SE1 1 0.1 0.1 0.1 1\nSE2 1 0.2 0.2 0.2 1\nSE3 1 0.3 0.3 0.3 1\nSE4 1 0.4 0.4 0.4 1\nEND\n";
  struct Case {
    std::int32_t h;
    std::int64_t n;
  };
  for (const Case& c : {Case{0, 4}, Case{3, 3}, Case{999999, 4}, Case{-2, 1}}) {
    SiteResult r = read_res(atoms, c.h);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.sites->n, c.n) << "h " << c.h;
  }
  // A second CELL line holds five numbers and so reads as a site.
  SiteResult cell = read_res("CELL 1.0 40 50 60 90 90 90\n");
  ASSERT_EQ(cell.error, "");
  ASSERT_EQ(cell.sites->n, 1);
  EXPECT_FLOAT_EQ(cell.sites->x[1], 0.0f);
  EXPECT_FLOAT_EQ(cell.sites->weight[1], 0.0f);  // occupancy 90 reduces to 0
}

TEST(TorqaeSites, BadLines) {
  struct Case {
    std::string atoms;
    std::string second_line;
    int line;
  };
  const Case cases[] = {
      {"MOVE 1 1\n", "MOVE 1 1", 5},
      {"SE1 3 0.1 0.1 0.1 1\n", "SE1 3 0.1 0.1 0.1 1", 5},  // beyond the two elements
      {"SE1 0 0.1 0.1 0.1 1\n", "SE1 0 0.1 0.1 0.1 1", 5},  // no element 0
      {"UNIT 1\nSFAC SE QQ\n", "SFAC SE QQ", 6},
      // A site a hundred cells or more from the origin after MOVE, or an occupancy of a thousand
      // or more, or a number beyond single precision, is no site.
      {"SE1 1 0.1 1E38 0.3 1\n", "SE1 1 0.1 1E38 0.3 1", 5},
      {"MOVE 1E38 0 0\nSE1 1 0.1 0.2 0.3 1\n", "SE1 1 0.1 0.2 0.3 1", 6},
      {"MOVE 0 0 0 1E9\nSE1 1 0.1 0.2 0.3 1\n", "SE1 1 0.1 0.2 0.3 1", 6},
      {"MOVE 99.95 0 0\nSE1 1 0.1 0.2 0.3 1\n", "SE1 1 0.1 0.2 0.3 1", 6},
      {"MOVE 0 -98 0 1\nSE1 1 0.1 -2.5 0.3 1\n", "SE1 1 0.1 -2.5 0.3 1", 6},
      {"SE1 1 0.1 0.2 0.3 1E38\n", "SE1 1 0.1 0.2 0.3 1E38", 5},
      {"SE1 1 0.1 0.2 0.3 -1E38\n", "SE1 1 0.1 0.2 0.3 -1E38", 5},
      {"SE1 1 0.1 0.2 0.3 1000\n", "SE1 1 0.1 0.2 0.3 1000", 5},
      {"SE1 1 0.1 0.2 0.3 1E39\n", "SE1 1 0.1 0.2 0.3 1E39", 5},
  };
  for (const auto& c : cases) {
    SiteResult r = read_res(c.atoms);
    std::string n = std::to_string(c.line);
    EXPECT_EQ(r.error, " ** Bad .ins, .res or .fcf file at line" + std::string(8 - n.size(), ' ') + n + " **\n " +
                           c.second_line + "\n\n");
  }
}

TEST(TorqaeSites, LargestSitesStillAccepted) {
  SiteResult r = read_res("SE1 1 0.1 0.2 0.3 999\nMOVE 95 -95 0\nSE2 1 4.9 -4.9 0.3 -999\nSE3 1 0.1 0.2 0.3 1 NAN\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.sites->n, 3);
  EXPECT_FLOAT_EQ(r.sites->weight[1], 34.0f * -1.0f);  // 999 less its tens is -1
  EXPECT_FLOAT_EQ(r.sites->x[2], 99.9f);
  EXPECT_FLOAT_EQ(r.sites->y[2], -99.9f);
  EXPECT_FLOAT_EQ(r.sites->weight[2], 34.0f);
  EXPECT_FLOAT_EQ(r.sites->x[3], 95.1f);  // what follows the occupancy is not read
}

TEST(TorqaeSites, CifModeReadsAtomsOnlyAfterUnitAndBecomesTheModeWithSites) {
  SiteResult r;
  r.mode = InputMode::cif_with_fa;
  std::istringstream in("TITL x\nSFAC S SE\nSE1 1 0.1 0.1 0.1 1\nUNIT 4 4\nSE2 2 0.2 0.2 0.2 0.5\n");
  HeaderLines lines(in);
  r.table.last_centring = r.table.first_centring();
  read_sites(lines, r.mode, 0, r.table, r.saved, *r.sites);
  EXPECT_EQ(r.mode, InputMode::cif_with_fa_and_sites);
  ASSERT_EQ(r.sites->n, 1);
  EXPECT_FLOAT_EQ(r.sites->weight[1], 17.0f);  // element 2 of the new SFAC line
  // Without UNIT the run still goes on with the CIF phases, without sites.
  SiteResult none;
  none.mode = InputMode::cif_with_fa;
  std::istringstream no_unit("SFAC SE\nSE1 1 0.1 0.1 0.1 1\n");
  HeaderLines no_unit_lines(no_unit);
  read_sites(no_unit_lines, none.mode, 0, none.table, none.saved, *none.sites);
  EXPECT_EQ(none.mode, InputMode::cif_with_fa_and_sites);
  EXPECT_EQ(none.sites->n, 0);
}

TEST(TorqaeSites, ReportLine) {
  EXPECT_EQ(sites_read_line(4, InputMode::normal), "     4 heavy atoms read from .res file");
  EXPECT_EQ(sites_read_line(0, InputMode::single_stem), "     0 heavy atoms read from .ins file");
}

}  // namespace
}  // namespace torqae
