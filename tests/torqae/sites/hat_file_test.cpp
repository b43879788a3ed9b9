// Heavy-atom site file: SYMM lines, site names, atom lines and the file without sites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/point_atoms.hpp"
#include "torqae/sites/hat_file.hpp"

namespace {

using torqa::testing::parse_operator;

TEST(HatFile, SymmLinesFromOperators) {
  struct Case {
    const char* op;
    const char* line;
  };
  // Fractions are rounded to five decimals with trailing zeros dropped: 2/3 becomes 0.66667 and
  // 3/4 becomes 0.75. A negative rotation coefficient puts the sign after the translation, as in
  // 0.5-Z.
  for (Case c : {Case{"-x,y+1/2,-z+1/2", "SYMM -X, 0.5+Y, 0.5-Z"}, Case{"y-x,-x,z+2/3", "SYMM -X+Y, -X, 0.66667+Z"},
                 Case{"x+1/3,y+1/6,z+5/6", "SYMM 0.33333+X, 0.16667+Y, 0.83333+Z"},
                 Case{"x+3/4,-y+1/4,z", "SYMM 0.75+X, 0.25-Y, Z"}}) {
    EXPECT_EQ(torqae::hat_symm_line(parse_operator(c.op)), c.line) << c.op;
  }
}

// A translation of 0.995 lies close enough to a whole cell to write nothing, while -0.5 is brought
// into the cell as 0.5.
TEST(HatFile, TranslationsNearAWholeNumberWriteNothing) {
  struct Case {
    float t;
    const char* line;
  };
  // Whole cells far from the origin change nothing: a translation of 1e30 is a whole number of
  // cells, -100.5 is half a cell.
  for (Case c : {Case{0.995f, "SYMM X, Y, Z"}, Case{1.0f, "SYMM X, Y, Z"}, Case{-0.5f, "SYMM 0.5+X, 0.5+Y, 0.5+Z"},
                 Case{1.0f / 3.0f, "SYMM 0.33333+X, 0.33333+Y, 0.33333+Z"}, Case{1e30f, "SYMM X, Y, Z"},
                 Case{-3.4e38f, "SYMM X, Y, Z"}, Case{-100.5f, "SYMM 0.5+X, 0.5+Y, 0.5+Z"},
                 Case{2000000.25f, "SYMM 0.25+X, 0.25+Y, 0.25+Z"}}) {
    // The default operator writes X, Y, Z, so only the translation varies here.
    torqa::SymmetryOperator op;
    op.translation = {c.t, c.t, c.t};
    EXPECT_EQ(torqae::hat_symm_line(op), c.line) << c.t;
  }
}

TEST(HatFile, AxesWrittenFromACoefficientOfATenth) {
  // A header may give coefficients such as 1/2X (an accepted operator when the determinant
  // is 1): the axis is written whenever the coefficient reaches 0.1 or falls below -0.1.
  struct Case {
    float x, y, z;
    const char* line;
  };
  // The coefficient's size is not written: 0.5 and 2.0 both give a plain axis. A coefficient of
  // 0.09 leaves its field empty between the commas.
  for (Case c : {Case{0.5f, 2.0f, 1.0f, "SYMM X, Y, Z"}, Case{-0.5f, -2.0f, 1.0f, "SYMM -X, -Y, Z"},
                 Case{0.1f, 0.09f, -0.1f, "SYMM X, , "}, Case{-0.11f, 1.0f, 1.0f, "SYMM -X, Y, Z"}}) {
    torqa::SymmetryOperator op;
    op.rotation = {c.x, 0, 0, 0, c.y, 0, 0, 0, c.z};
    EXPECT_EQ(torqae::hat_symm_line(op), c.line) << c.x << " " << c.y << " " << c.z;
  }
}

// The element comes from the first symbol on the SFAC line, with blanks skipped (HG07), and "S"
// when the line has none. Names stay four characters: SE01 to SE99, and from 100 on, the first
// letter plus three digits, so 1005 gives S005 and 12345 is capped at S999.
TEST(HatFile, SiteNamesFromTheSfacLine) {
  struct Case {
    int n;
    const char* sfac;
    const char* name;
  };
  for (Case c : {Case{1, "SFAC SE", "SE01  1"}, Case{10, "SFAC SE", "SE10  1"}, Case{99, "SFAC SE", "SE99  1"},
                 Case{100, "SFAC SE", "S100  1"}, Case{1005, "SFAC SE", "S005  1"}, Case{5, "SFAC S", "S005  1"},
                 Case{5, "SFAC", "S005  1"}, Case{7, "SFAC   HG  S", "HG07  1"}, Case{12345, "SFAC SE", "S999  1"}}) {
    EXPECT_EQ(torqae::hat_site_name(c.n, c.sfac), c.name) << c.n << " " << c.sfac;
  }
}

// Occupancy is height divided by the top height and the multiplicity: 6 / 12 / 2 gives 0.2500 on
// the two-fold. The last field is 0.2 in every case.
TEST(HatFile, AtomLineOccupancyRelativeToTheTopSite) {
  EXPECT_EQ(torqae::hat_atom_line(1, "SFAC SE", {0.1f, 0.2f, 0.3f}, 12.0f, 1, 12.0f),
            "SE01  1  0.100000  0.200000  0.300000  1.0000  0.2");
  // A site on a two-fold axis, a hole, and a map without any height at all.
  EXPECT_EQ(torqae::hat_atom_line(2, "SFAC SE", {0.0f, 0.5f, 0.0f}, 6.0f, 2, 12.0f),
            "SE02  1  0.000000  0.500000  0.000000  0.2500  0.2");
  // The top height counts by magnitude, so -6 against a top of -12 gives -0.5 and the hole stays
  // negative.
  EXPECT_EQ(torqae::hat_atom_line(3, "SFAC SE", {0.25f, 0.25f, 0.25f}, -6.0f, 1, -12.0f),
            "SE03  1  0.250000  0.250000  0.250000 -0.5000  0.2");
  // A top height of zero gives an occupancy of 0.0000.
  EXPECT_EQ(torqae::hat_atom_line(1, "SFAC SE", {0.0f, 0.0f, 0.0f}, 0.0f, 1, 0.0f),
            "SE01  1  0.000000  0.000000  0.000000  0.0000  0.2");
}

// The CELL line begins with the wavelength. Trailing blanks of the SFAC and UNIT lines are
// dropped, and the lone identity operator of P1 writes no SYMM line.
TEST(HatFile, HeaderOfP1AndP212121) {
  std::vector<torqa::SymmetryOperator> p1{torqa::identity_operator()};
  torqae::HatHeader header;
  header.wavelength = 0.97918f;
  header.cell = {61.5f, 72.25f, 90.125f, 90.0f, 90.0f, 120.0f};
  header.latt = -1.0f;
  header.operators = p1;
  header.sfac_line = "SFAC SE    ";
  header.unit_line = "UNIT 8   ";
  std::vector<std::string> expected{"TITL Revised heavy atom sites",
                                    "CELL  0.97918   61.500   72.250   90.125    90.00    90.00   120.00", "LATT -1",
                                    "SFAC SE", "UNIT 8"};
  EXPECT_EQ(torqae::hat_header_lines(header), expected);

  std::vector<torqa::SymmetryOperator> p212121{parse_operator("x,y,z"), parse_operator("-x+1/2,-y,z+1/2"),
                                               parse_operator("-x,y+1/2,-z+1/2"), parse_operator("x+1/2,-y+1/2,-z")};
  header.operators = p212121;
  std::vector<std::string> lines = torqae::hat_header_lines(header);
  // That makes five fixed lines plus three SYMM lines, since the identity x,y,z writes none. The
  // SYMM lines follow LATT in operator order.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], "SYMM 0.5-X, -Y, 0.5+Z");
  EXPECT_EQ(lines[4], "SYMM -X, 0.5+Y, 0.5-Z");
  EXPECT_EQ(lines[5], "SYMM 0.5+X, 0.5-Y, -Z");
  EXPECT_EQ(torqae::hat_closing_lines(), (std::vector<std::string>{"HKLF 3", "END "}));
}

}  // namespace
