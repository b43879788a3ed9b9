// Whole runs of torqae up to the map grid: the SeMet SAD example prepared by torqac, the phase-file
// and CIF modes, and bad input that must end the run cleanly with the old phase file intact.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/working_folder.hpp"
#include "torqac/torqac_run.hpp"
#include "torqae/torqae_run_helpers.hpp"

namespace torqae {
namespace {

using torqae_test::run_torqae;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int64_t lines_of(const std::string& text) {
  std::int64_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The SeMet SAD example prepared by torqac in the current folder: semet.hkl, semet_fa.hkl.
void prepare_semet_example(torqa_test::WorkingFolder& folder) {
  const std::string example = std::string(TORQA_SOURCE_DIR) + "/examples/sad-semet/";
  folder.write("peak.sca", file_text(example + "peak.sca"));
  std::istringstream instructions(file_text(example + "torqac-input.txt"));
  std::ostringstream torqac_output;
  ASSERT_EQ(torqac::torqac_main({"semet"}, instructions, torqac_output, torqae_test::test_clock()), 0)
      << torqac_output.str();
  folder.write("semet_fa.res", file_text(std::string(TORQA_FIXTURE_DIR) + "/semet_truth_fa.res"));
}

// The lines of the input and grid stages, as the data fix them: 27 is the largest index
// within 2 A of the 63.4 A hexagonal axes (times 3: 81, grid 128); l runs to 41 and the 6_1
// screw axis leaves a sixth of c (20.5 layers less a rounding, plus one); 2.42 A are 3.5
// layers of 0.698 A.
std::string grid_lines(const std::string& sites_line, const std::string& fa_line, std::int64_t native_count) {
  std::string native = std::to_string(native_count);
  return sites_line + fa_line + std::string(9 - native.size(), ' ') + native +
         " reflections read from file semet.hkl\n\n"
         " Maximum resolution of native data =  2.000 Angstroms\n"
         "     0 reflections with d > 2.200 and      0 in range  2.200 > d > 2.200 added\n\n"
         " Fourier grid =   128 x  128 x   21     0.000 <= z <= 0.167\n\n"
         " 92 point spherical net set up with radius 2.42A\n"
         "   6 extra Fourier layers will be generated\n\n";
}

TEST(TorqaeRun, SemetSadExampleRunsToTheGridInTheNormalMode) {
  torqa_test::WorkingFolder folder;
  prepare_semet_example(folder);
  const std::int64_t fa_count = lines_of(folder.read("semet_fa.hkl"));
  const std::int64_t native_count = lines_of(folder.read("semet.hkl"));
  auto r = run_torqae({"semet", "semet_fa", "-l0"});
  ASSERT_EQ(r.status, 0) << r.console;
  std::string fa = std::to_string(fa_count);
  const std::string expected = grid_lines("     4 heavy atoms read from .res file\n\n",
                                          std::string(9 - fa.size(), ' ') + fa +
                                              " reflections read from file semet_fa.hkl\n\n",
                                          native_count);
  EXPECT_NE(r.console.find(expected), std::string::npos) << r.console;
  // The listing holds the same lines except the grid line.
  std::string listing = folder.read("semet.lst");
  EXPECT_EQ(listing.find(" Fourier grid"), std::string::npos);
  EXPECT_NE(listing.find(" Maximum resolution of native data =  2.000 Angstroms\n"), std::string::npos);
  EXPECT_NE(listing.find("   6 extra Fourier layers will be generated\n"), std::string::npos);
  // The phasing run follows the grid and writes the phase file.
  EXPECT_TRUE(folder.exists("semet.phs"));
}

TEST(TorqaeRun, SemetSadExampleRunsToTheGridFromOneStem) {
  torqa_test::WorkingFolder folder;
  prepare_semet_example(folder);
  folder.write("semet.ins", folder.read("semet_fa.res"));
  const std::int64_t native_count = lines_of(folder.read("semet.hkl"));
  auto r = run_torqae({"semet", "-l0"});
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string expected = grid_lines("     4 heavy atoms read from .ins file\n\n", "", native_count);
  EXPECT_NE(r.console.find(expected), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(" Cell, symmetry and heavy atoms from:  semet.ins\n Native data from:  semet.hkl\n"),
            std::string::npos);
}

// A stray native record finer than half the wavelength (d = 0.335 A) is skipped with a warning
// that names the wavelength, and their count follows the records, on the console and in the
// listing alike: it no longer sets the resolution, the extrapolation and the grid of the run.
TEST(TorqaeRun, StrayNativeRecordNoLongerSizesTheRun) {
  torqa_test::WorkingFolder folder;
  prepare_semet_example(folder);
  folder.write("semet.ins", folder.read("semet_fa.res"));
  const std::string native = folder.read("semet.hkl");
  const std::int64_t native_count = lines_of(native);
  folder.write("semet.hkl", native + " 100   0 198  100.00   10.00\n");
  auto r = run_torqae({"semet", "-l0"});
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string warning =
      " ** Warning: reflection at line " + std::to_string(native_count + 1) +
      " of semet.hkl is finer than half the wavelength 0.9792 A: skipped **\n"
      " ** 1 reflections of semet.hkl finer than half the wavelength 0.9792 A were skipped: is 0.9792 the "
      "wavelength in A? **\n";
  EXPECT_NE(r.console.find(grid_lines("     4 heavy atoms read from .ins file\n\n" + warning, "", native_count)),
            std::string::npos)
      << r.console;
  EXPECT_NE(folder.read("semet.lst").find(warning), std::string::npos);
}

// Thirteen native records and one at 8 0 0: the pseudo-free set's amplitudes correlate
// exactly -100 % with the observed ones, which the six columns of the line cannot hold.
TEST(TorqaeRun, PseudoFreeCcOfMinusOneHundredIsWrittenWhole) {
  torqa_test::WorkingFolder folder;
  prepare_semet_example(folder);
  folder.write("semet.hkl",
               " -10  11   0  544.61   17.10\n"
               "  -9  11   0   13.53    0.42\n"
               "  -8  11   0  307.16    8.53\n"
               "  -8  12   0   49.47    1.47\n"
               "   0  12   0  387.34   11.59\n"
               "  -4  13   0  103.38    3.11\n"
               "  -9  14   0 1283.87   39.12\n"
               " -10  16   0  381.67   12.25\n"
               "  -1  17   0 1212.32   36.94\n"
               " -12  19   0   46.36    1.36\n"
               "  -9  19   0  209.62    6.50\n"
               "  -7  19   0  158.95    4.61\n"
               "   0   2   1  863.34   17.81\n"
               "   8   0   0    5.00    1.00\n");
  auto r = run_torqae({"semet", "semet_fa", "-m1", "-l1"});
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("\n Pseudo-free CC =-100.00 %\n"), std::string::npos) << r.console;
  EXPECT_NE(folder.read("semet.lst").find("\n Pseudo-free CC =-100.00 %\n"), std::string::npos);
}

const char* const kP21Ins =
    "TITL small\nCELL 1.0 10 12 14 90 100 90\nLATT -1\nSYMM -X, 1/2+Y, -Z\nSFAC SE\nUNIT 4\nHKLF 4\nEND\n";

std::string native_records() {
  return "   1   0   0  400.00    4.00\n"
         "   0   1   1  100.00    2.00\n"
         "   1   1   1   25.00    1.00\n"
         "  -1   1   1  900.00   12.00\n";
}

TEST(TorqaeRun, PhaseFileModeWritesThePhasesItRead) {
  torqa_test::WorkingFolder folder;
  folder.write("xx.ins", kP21Ins);
  folder.write("xx.hkl", native_records());
  // The phases of a .phs file can be read back: the sixth number is the phase.
  folder.write("xx.phi",
               "   1   0   0  9999.00  0.9000    0.0    99.99\n"
               "   0  -1  -1  9999.00  0.5000    30.0    99.99\n"
               "   1   1   1  1234.00  0.2500   200.0     9.99\n");
  auto r = run_torqae({"xx.phi", "-l0"});
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("        3 reflections read from file xx.phi\n\n"), std::string::npos);
  EXPECT_NE(r.console.find("        4 reflections read from file xx.hkl\n\n"), std::string::npos);
  // Sorted l, k, h: 1 0 0; -1 1 1; 0 1 1; 1 1 1, the added reflections after them. F = sqrt(I),
  // the largest (30) at 9999; a phase of 0, which the unique setting stores as 360, is written
  // as 0 (a written phase lies below 360); 0 -1 -1 is the Friedel mate of 0 1 1;
  // -1 1 1 has no phase. The final pass calibrates the weights by the pseudo-free CC, which
  // four reflections cannot give: every weight ends at 0.
  EXPECT_EQ(folder.read("xx.phs").substr(0, 4 * 46),
            "   1   0   0  6666.00  0.0000     0.0   33.33\n"
            "  -1   1   1  9999.00  0.0000     0.0   66.66\n"
            "   0   1   1  3333.00  0.0000   330.0   33.33\n"
            "   1   1   1  1666.50  0.0000   200.0   33.33\n");
}

// A CIF file of three reflections in P21.
const std::string kP21Cif =
    "data_xx\n_cell_length_a 10\n_cell_length_b 12\n_cell_length_c 14\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n _symmetry_equiv_pos_as_xyz\n 'x,y,z'\n"
    " '-x,y+1/2,-z'\nloop_\n _refln_index_h\n _refln_index_k\n _refln_index_l\n _refln_F_squared_meas\n"
    " _refln_F_squared_sigma\n _refln_F_calc\n _refln_phase_calc\n"
    "   1   0   0  400.0  4.0  19.0  0.0\n   0   1   0  100.0  2.0  9.0  90.0\n"
    "   0   2   0  100.0  2.0  9.0  45.0\n";

// The P21 file with its two-fold given as another operator line.
std::string p21_cif_with(const std::string& second_operator) {
  std::string text = kP21Cif;
  const std::string two_fold = " '-x,y+1/2,-z'\n";
  return text.replace(text.find(two_fold), two_fold.size(), second_operator + "\n");
}

TEST(TorqaeRun, CifModeReadsCellSymmetryAndReflections) {
  torqa_test::WorkingFolder folder;
  folder.write("xx.fcf", kP21Cif);
  auto r = run_torqae({"xx.fcf", "-l0"});
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" Cell, symmetry, data and phases from:  xx.fcf\n"), std::string::npos);
  EXPECT_NE(r.console.find("        3 reflections read from file xx.fcf\n\n"), std::string::npos);
  // 0 1 0 is absent in P21: two reflections, the largest F 20.
  std::string phs = folder.read("xx.phs");
  EXPECT_EQ(phs.substr(0, 21), "   1   0   0  9999.00");
  EXPECT_EQ(phs.substr(46, 21), "   0   2   0  4999.50");
}

// The warnings for records of a CIF file name the line of the file, its header counted: the
// P21 file's 19 header lines end at the phase key, its three records are lines 20 to 22, and
// after them line 23 is a comment, line 24 a record whose Fc no file holds, line 25 an ordinary
// record and line 26 the reflection 21 0 0 (d = 0.476 A, finer than half the 1 A a CIF file's
// cell is taken with). Four records are read; the console and the listing give the same lines.
TEST(TorqaeRun, CifRecordWarningsNameTheLineOfTheFile) {
  torqa_test::WorkingFolder folder;
  folder.write("xx.fcf", kP21Cif +
                             "# two more, one of them unreadable, and a stray one\n"
                             "   1   1   1  400.0  4.0  1e20  0.0\n"
                             "   1   1   2  100.0  2.0  9.0  30.0\n"
                             "  21   0   0  100.0  2.0  9.0  30.0\n");
  auto r = run_torqae({"xx.fcf", "-l0"});
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lines =
      " ** Warning: unreadable record at line 24 of xx.fcf skipped **\n"
      " ** Warning: reflection at line 26 of xx.fcf is finer than half the wavelength 1.0000 A: skipped **\n"
      " ** 1 reflections of xx.fcf finer than half the wavelength 1.0000 A were skipped: is 1.0000 the wavelength "
      "in A? **\n"
      "        4 reflections read from file xx.fcf\n\n";
  EXPECT_NE(r.console.find(lines), std::string::npos) << r.console;
  EXPECT_NE(folder.read("xx.lst").find(lines), std::string::npos);
}

// A CIF file of five reflections in C2, its symmetry loop given by `operators`.
std::string c2_cif(const std::string& operators) {
  return "data_xx\n_cell_length_a 10\n_cell_length_b 12\n_cell_length_c 14\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 100\n_cell_angle_gamma 90\nloop_\n _symmetry_equiv_pos_as_xyz\n" +
         operators +
         "loop_\n _refln_index_h\n _refln_index_k\n _refln_index_l\n _refln_F_squared_meas\n"
         " _refln_F_squared_sigma\n _refln_F_calc\n _refln_phase_calc\n"
         "   1   1   0  400.0  4.0  19.0  0.0\n   2   0   0  100.0  2.0  9.0  90.0\n"
         "   0   2   0  100.0  2.0  9.0  45.0\n   1   1   1  200.0  3.0  14.0  30.0\n"
         "   2   0  -1  150.0  3.0  12.0  60.0\n";
}

// Operators written without quotes, as CIF allows for a value without blanks, give the run of
// their quoted form, and so does a file with a data name directly after the last operator (a
// new item, which ends the loop although it holds a y). An unquoted line with a y that holds no
// operator is refused with the bad-file message, the old phase file kept.
TEST(TorqaeRun, CifOperatorsWithoutQuotesAndTheItemAfterTheLoop) {
  const std::string quoted = " 'x,y,z'\n '-x,y,-z'\n 'x+0.5,y+0.5,z'\n '-x+0.5,y+0.5,-z'\n";
  auto run_on = [](const std::string& cif, int expected_status) {
    torqa_test::WorkingFolder folder;
    folder.write("xx.fcf", cif);
    folder.write("xx.phs", "old phases\n");
    const auto r = run_torqae({"xx.fcf", "-l0"});
    EXPECT_EQ(r.status, expected_status) << cif << r.console;
    return std::make_pair(r.console, folder.read("xx.phs"));
  };
  const auto [console, phases] = run_on(c2_cif(quoted), 0);
  ASSERT_NE(phases, "old phases\n");
  // The C-centred copies are read as such: without them the run is another (P2).
  EXPECT_NE(run_on(c2_cif(" 'x,y,z'\n '-x,y,-z'\n"), 0).second, phases);
  const std::string same[] = {
      " 'x,y,z'\n '-x,y,-z'\n x+0.5,y+0.5,z\n -x+0.5,y+0.5,-z\n",
      "x,y,z\n-x,y,-z\nx+1/2,y+1/2,z\n  -x+1/2,y+1/2,-z\n",
      quoted + "_symmetry_space_group_name_H-M 'C 1 2 1'\n",
      " 'x,y,z'\n -x,y,-z\n x+0.5,y+0.5,z\n -x+0.5,y+0.5,-z\n_symmetry_space_group_name_H-M 'C 1 2 1'\n",
  };
  for (const std::string& operators : same) {
    const auto [other_console, other_phases] = run_on(c2_cif(operators), 0);
    EXPECT_EQ(other_phases, phases) << operators;
    EXPECT_EQ(other_console, console) << operators;
  }
  torqa_test::WorkingFolder folder;
  folder.write("xx.fcf", c2_cif(quoted + " x,x,y\n"));
  folder.write("xx.phs", "old phases\n");
  const auto r = run_torqae({"xx.fcf", "-l0"});
  EXPECT_EQ(r.status, 1);
  // The singular operator is refused at its own line, 14.
  const std::string message =
      "\n ** Bad .ins, .res or .fcf file at line      14 **\n  Error in LATT or SYMM (only chiral space groups "
      "allowed)\n\n";
  ASSERT_GE(r.console.size(), message.size());
  EXPECT_EQ(r.console.substr(r.console.size() - message.size()), message);
  EXPECT_EQ(folder.read("xx.phs"), "old phases\n");
}

// The symmetry loop of a C2 file as CIF files write it: the operators' id column before them
// (unquoted, quoted, double-quoted), double quotes, comment lines inside the loop (one holding a
// y), and the current key _space_group_symop_operation_xyz. Each run gives the console and the
// phases of the plain quoted loop, byte for byte.
TEST(TorqaeRun, CifSymmetryLoopsAsCifFilesWriteThem) {
  auto run_on = [](const std::string& fixture) {
    torqa_test::WorkingFolder folder;
    folder.write("xx.fcf", file_text(std::string(TORQA_FIXTURE_DIR) + "/" + fixture));
    folder.write("xx.phs", "old phases\n");
    const auto r = run_torqae({"xx.fcf", "-l0"});
    EXPECT_EQ(r.status, 0) << fixture << "\n" << r.console;
    return std::make_pair(r.console, folder.read("xx.phs"));
  };
  const auto [console, phases] = run_on("c2_quoted.fcf");
  ASSERT_NE(phases, "old phases\n");
  // The fixture is the C2 file above: the centred copies are read as such.
  EXPECT_EQ(file_text(std::string(TORQA_FIXTURE_DIR) + "/c2_quoted.fcf"),
            c2_cif(" 'x,y,z'\n '-x,y,-z'\n 'x+1/2,y+1/2,z'\n '-x+1/2,y+1/2,-z'\n"));
  for (const char* fixture :
       {"c2_site_id.fcf", "c2_site_id_quoted.fcf", "c2_double_quoted.fcf", "c2_comment.fcf", "c2_symop.fcf"}) {
    const auto [other_console, other_phases] = run_on(fixture);
    EXPECT_EQ(other_console, console) << fixture;
    EXPECT_EQ(other_phases, phases) << fixture;
  }
}

// A structure-factor CIF file in P65 as refinement programs write it (comment lines, the list
// code, the operator loop under the current key with a blank after each comma, the cell, the
// reflection loop) reads as its twin without the blanks; so do the twin with the dotted data
// names of the current dictionary, with its cell given with standard uncertainties, and with
// the reflection loop's columns in another order beside a column torqae does not read. Each
// run gives the twin's console and phases, byte for byte. A loop that lacks a column torqae
// needs is refused where its reflections begin, the old phases kept.
TEST(TorqaeRun, CifFilesAsOtherProgramsWriteThem) {
  auto run_on = [](const std::string& text, int expected_status) {
    torqa_test::WorkingFolder folder;
    folder.write("xx.fcf", text);
    folder.write("xx.phs", "old phases\n");
    const auto r = run_torqae({"xx.fcf", "-l0"});
    EXPECT_EQ(r.status, expected_status) << text << "\n" << r.console;
    return std::make_pair(r.console, folder.read("xx.phs"));
  };
  auto fixture = [](const char* name) { return file_text(std::string(TORQA_FIXTURE_DIR) + "/" + name); };
  const auto [console, phases] = run_on(fixture("p65_plain.fcf"), 0);
  ASSERT_NE(phases, "old phases\n");
  ASSERT_NE(console.find("       16 reflections read from file xx.fcf\n"), std::string::npos) << console;
  for (const char* name :
       {"p65_refinement_layout.fcf", "p65_dotted_names.fcf", "p65_uncertainties.fcf", "p65_other_columns.fcf"}) {
    const auto [other_console, other_phases] = run_on(fixture(name), 0);
    EXPECT_EQ(other_console, console) << name;
    EXPECT_EQ(other_phases, phases) << name;
  }
  // The twin's F_calc column taken away: the phases' and the sigmas' columns must not stand in
  // for it. The names end at line 29; the reflections begin at line 30.
  std::string lacking = fixture("p65_plain.fcf");
  const std::string f_calc = " _refln_F_calc\n";
  lacking.erase(lacking.find(f_calc), f_calc.size());
  const auto [refused_console, kept_phases] = run_on(lacking, 1);
  const std::string message =
      "\n ** Bad .ins, .res or .fcf file at line      30 **\n  No _refln_F_calc column in the reflection loop\n\n";
  ASSERT_GE(refused_console.size(), message.size());
  EXPECT_EQ(refused_console.substr(refused_console.size() - message.size()), message);
  EXPECT_EQ(kept_phases, "old phases\n");
}

// Ids beside the operators in any form, before or after them, are no part of them: each C2
// loop gives the console and phases of the plain quoted loop. Before, "4" was refused, '4' and
// 1a shifted the operator by a whole cell, and 1/2 made -x+1/2 of -x.
TEST(TorqaeRun, CifOperatorIdsInAnyForm) {
  auto run_on = [](const std::string& cif) {
    torqa_test::WorkingFolder folder;
    folder.write("xx.fcf", cif);
    const auto r = run_torqae({"xx.fcf", "-l0"});
    EXPECT_EQ(r.status, 0) << cif << r.console;
    return std::make_pair(r.console, folder.read("xx.phs"));
  };
  const auto [console, phases] = run_on(c2_cif(" 'x,y,z'\n '-x,y,-z'\n 'x+1/2,y+1/2,z'\n '-x+1/2,y+1/2,-z'\n"));
  const std::string with_ids[] = {
      " \"1\" 'x,y,z'\n \"2\" '-x,y,-z'\n \"3\" 'x+1/2,y+1/2,z'\n \"4\" '-x+1/2,y+1/2,-z'\n",
      " '1' 'x,y,z'\n '2' '-x,y,-z'\n '3' 'x+1/2,y+1/2,z'\n '4' '-x+1/2,y+1/2,-z'\n",
      " 1a 'x, y, z'\n 2a '-x, y, -z'\n 3a 'x+1/2, y+1/2, z'\n 4a '-x+1/2, y+1/2, -z'\n",
      " 1/2 'x,y,z'\n 1/2 '-x,y,-z'\n 1/2 'x+1/2,y+1/2,z'\n 1/2 '-x+1/2,y+1/2,-z'\n",
      " -1 x,y,z\n -2 -x,y,-z\n -3 x+1/2,y+1/2,z\n -4 -x+1/2,y+1/2,-z\n",
      " _space_group_symop_id\n 'x,y,z' 1\n '-x,y,-z' 2\n 'x+1/2,y+1/2,z' 3\n '-x+1/2,y+1/2,-z' 4\n",
  };
  for (const std::string& operators : with_ids) {
    const auto [other_console, other_phases] = run_on(c2_cif(operators));
    EXPECT_EQ(other_console, console) << operators;
    EXPECT_EQ(other_phases, phases) << operators;
  }
}

TEST(TorqaeRun, BadInputEndsTheRunAndKeepsTheOldPhaseFile) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string phi = "   1   0   0  100.00  0.9000    10.0    1.00\n";
  const Case cases[] = {
      {"missing native file", {{"xx.ins", kP21Ins}, {"xx.phi", phi}}, {"xx.phi"},
       "\n ** Unable to open file xx.hkl **\n\n"},
      {"missing header file", {{"xx.hkl", native_records()}}, {"xx"}, "\n ** Unable to open file xx.ins **\n\n"},
      {"empty native file", {{"xx.ins", kP21Ins}, {"xx.phi", phi}, {"xx.hkl", ""}}, {"xx.phi"},
       " ** Error - no data read **\n\n"},
      {"only an absent reflection", {{"xx.ins", kP21Ins}, {"xx.phi", phi}, {"xx.hkl", "   0   1   0   10.00    1.00\n"}},
       {"xx.phi"}, " ** Error - no data read **\n\n"},
      {"absurd index", {{"xx.ins", kP21Ins}, {"xx.phi", phi}, {"xx.hkl", "   1   09999   1   10.00    1.00\n"}},
       {"xx.phi"}, " ** Reflection index outside the range -1999 to 1999 in xx.hkl **\n\n"},
      // At 9.792 A every native reflection is finer than half the wavelength (d near 2 A), the
      // phase file's 1 0 0 (d = 9.85 A) is not: the count of the finer ones comes before the
      // count line and the error.
      {"no native reflection coarser than half the wavelength",
       {{"xx.ins", std::string(kP21Ins).replace(std::string(kP21Ins).find("1.0 10"), 3, "9.792")},
        {"xx.phi", phi},
        {"xx.hkl", "   5   0   0  400.00    4.00\n   0   6   1  100.00    2.00\n"}},
       {"xx.phi"},
       " ** Warning: reflection at line 1 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
       " ** Warning: reflection at line 2 of xx.hkl is finer than half the wavelength 9.7920 A: skipped **\n"
       " ** 2 reflections of xx.hkl finer than half the wavelength 9.7920 A were skipped: is 9.7920 the wavelength "
       "in A? **\n"
       "        0 reflections read from file xx.hkl\n\n"
       " ** Error - no data read **\n\n"},
      {"fcf without its keys", {{"xx.fcf", "data_xx\n_cell_length_a 10\n"}}, {"xx.fcf"},
       " ** Bad .ins, .res or .fcf file at line       3 **\n  No reflection loop in the first data block\n\n"},
      // A quoted operator without a y axis is read, not taken for the end of the loop, and is
      // refused as singular at its own line.
      {"operator that names no y axis", {{"xx.fcf", p21_cif_with(" 'x,x,z'")}}, {"xx.fcf"},
       " ** Bad .ins, .res or .fcf file at line      11 **\n  Error in LATT or SYMM (only chiral space groups "
       "allowed)\n\n"},
      {"operator that names no y axis, blanks after its commas", {{"xx.fcf", p21_cif_with("'z, x, x'")}}, {"xx.fcf"},
       " ** Bad .ins, .res or .fcf file at line      11 **\n  Error in LATT or SYMM (only chiral space groups "
       "allowed)\n\n"},
      {"unreadable phase file", {{"xx.ins", kP21Ins}, {"xx.phi", "1 0 0 nan\n"}, {"xx.hkl", native_records()}},
       {"xx.phi"}, " ** Error - no data read **\n\n"},
      {"cell angle beyond any crystal",
       {{"xx.ins", "TITL small\nCELL 1.0 10 12 14 90 100 1e38\nLATT -1\nSFAC SE\n"}, {"xx.hkl", native_records()}},
       {"xx"}, " ** Bad .ins, .res or .fcf file at line       2 **\n CELL 1.0 10 12 14 90 100 1E38\n\n"},
      {"site moved far outside the cell",
       {{"xx.ins", std::string(kP21Ins).insert(std::string(kP21Ins).find("UNIT"), "MOVE 1e38 0 0\nSE1 1 0.1 0.2 0.3 1\n")},
        {"xx.hkl", native_records()}},
       {"xx"}, " ** Bad .ins, .res or .fcf file at line       7 **\n SE1 1 0.1 0.2 0.3 1\n\n"},
      {"grid beyond the map arrays",
       {{"xx.ins", kP21Ins}, {"xx.phi", phi}, {"xx.hkl", native_records() + "  18   0   0   10.00    1.00\n"}},
       {"xx.phi", "-r999"},
       " ** Fourier grid layer of 32768 x 1024 points exceeds the limit of 8388608 points - lower the resolution "
       "with -d (or the map resolution -r) **\n\n"},
  };
  for (const auto& c : cases) {
    torqa_test::WorkingFolder folder;
    for (const auto& [name, text] : c.files) folder.write(name, text);
    folder.write("xx.phs", "old phases\n");
    auto r = run_torqae([&] {
      auto args = c.args;
      args.push_back("-l0");
      return args;
    }());
    EXPECT_EQ(r.status, 1) << c.name;
    ASSERT_GE(r.console.size(), c.message.size()) << c.name;
    EXPECT_EQ(r.console.substr(r.console.size() - c.message.size()), c.message) << c.name;
    EXPECT_EQ(folder.read("xx.phs"), "old phases\n") << c.name;
  }
}

// A cell of 300 300 300 A with angles of 30, 60 and 89.99 deg and a wavelength of 0.1 A: the
// ordinary record 0 0 40 is a reflection of d = 0.092 A, and filling in to 0.292 A would take
// some 2 x 10^7 reflections in P1, ten times what the default storage holds. The run ends at
// once with the too-many message, before the walk over the box of +-1028 indices would have
// filled the storage (seconds of CPU), the old phase file kept.
TEST(TorqaeRun, FillingInBeyondTheStorageEndsAtOnce) {
  torqa_test::WorkingFolder folder;
  folder.write("xx.ins", "TITL flat\nCELL 0.1 300 300 300 30 60 89.99\nLATT -1\nSFAC SE\nUNIT 4\nHKLF 4\nEND\n");
  folder.write("xx.hkl", "   1   0   0  400.00    4.00\n   0   1   1  100.00    2.00\n   0   0  40  100.00    2.00\n");
  folder.write("xx.phi", "1 0 0 100 0.9 10\n");
  folder.write("xx.phs", "old phases\n");
  const std::clock_t start = std::clock();
  const auto r = run_torqae({"xx.phi"});
  const double cpu_seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_EQ(r.status, 1);
  const std::string end =
      " Maximum resolution of native data =  0.092 Angstroms\n"
      " ** Too many reflections - use -l flag to increase array space **\n\n";
  ASSERT_GE(r.console.size(), end.size()) << r.console;
  EXPECT_EQ(r.console.substr(r.console.size() - end.size()), end);
  EXPECT_LT(cpu_seconds, 2.0);
  EXPECT_EQ(folder.read("xx.phs"), "old phases\n");
}

// Reflections that just fit are never refused. A 10 A cube in P1 with records out to 62 0 0,
// 0 62 0 and 0 0 62 (d = 0.161 A, measured at 0.3 A): the 495,893 unique reflections with
// h^2 + k^2 + l^2 <= 3826 (d >= 0.16167 A) lie within -e0.16166, the 264 of the next shell
// (3827, d = 0.16165 A) within -e0.16164. With the three records beyond the sphere the first
// run holds 495,896 reflections and the 4029 entries the map passes need, 499,925 of the
// 500,000 of -l0, and runs; the second would need 500,189 and ends with the too-many message.
// Of the first, h^2 + k^2 + l^2 <= 766 lie at d > 0.361 A (d_min + 0.2): 44,475 of them, of
// which 1 0 0, 0 1 1 and 1 1 1 were measured.
TEST(TorqaeRun, ReflectionsThatJustFitTheStorageAreFilledIn) {
  struct Case {
    const char* e;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"-e0.16166", 0, " 44472 reflections with d > 0.361 and 451418 in range  0.361 > d > 0.162 added\n"},
      {"-e0.16164", 1, " ** Too many reflections - use -l flag to increase array space **\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    torqa_test::WorkingFolder folder;
    folder.write("xx.ins", "TITL cube\nCELL 0.3 10 10 10 90 90 90\nLATT -1\nSFAC SE\nUNIT 4\nHKLF 4\nEND\n");
    folder.write("xx.hkl",
                 "   1   0   0  400.00    4.00\n   0   1   1  100.00    2.00\n   1   1   1  100.00    2.00\n"
                 "  62   0   0   10.00    2.00\n   0  62   0   10.00    2.00\n   0   0  62   10.00    2.00\n");
    folder.write("xx.phi", "1 0 0 100 0.9 10\n0 1 1 100 0.9 50\n");
    const auto r = run_torqae({"xx.phi", "-l0", "-r1", c.e});
    EXPECT_EQ(r.status, c.status) << r.console;
    EXPECT_NE(r.console.find(" Maximum resolution of native data =  0.161 Angstroms\n" + c.line), std::string::npos)
        << r.console;
  }
}

TEST(TorqaeRun, TruncatedNativeFileWarnsAndGoesOn) {
  torqa_test::WorkingFolder folder;
  folder.write("xx.ins", kP21Ins);
  folder.write("xx.phi", "1 0 0 1 0.9 10\n0 1 1 1 0.9 10\n");
  folder.write("xx.hkl", native_records().substr(0, 28 + 29 + 10) + "\x01x\n");
  auto r = run_torqae({"xx.phi", "-l0"});
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("        2 reflections read from file xx.hkl\n"), std::string::npos);
  EXPECT_NE(r.console.find(" ** Warning: unreadable record at line 3 of xx.hkl ends the reflection data **\n"),
            std::string::npos);
  EXPECT_NE(folder.read("xx.lst").find(" ** Warning: unreadable record at line 3"), std::string::npos);
}

#if !defined(__SANITIZE_ADDRESS__)
// The address space the process holds now, from /proc/self/statm (pages), in bytes.
std::uint64_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}
#endif

TEST(TorqaeRunDeathTest, MemoryThatIsNotThereEndsWithTheMemoryMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#else
  torqa_test::WorkingFolder folder;
  folder.write("xx.ins", kP21Ins);
  folder.write("xx.hkl", native_records());
  folder.write("xx.phi", "   1   0   0  9999.00  0.9000    0.0    99.99\n");
  // Room for what the test process holds and a few megabytes, not for the run's tables (the
  // sites alone take 16 MB): every table torqae builds must end in its memory message.
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = address_space_in_use() + (8u << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        std::exit(torqae_main({"xx.phi", "-l0"}, std::cerr, torqae_test::test_clock()));
      },
      ::testing::ExitedWithCode(1),
      "\n ====+\n\n.* \\*\\* Not enough memory for reflection arrays; reduce -l setting or buy more RAM \\*\\*\n\n$");
#endif
}

}  // namespace
}  // namespace torqae
