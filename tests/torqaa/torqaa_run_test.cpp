// Tests of the absorption-correction run: command line, banner and switch report, files,
// failures that leave name.hkl alone, and the whole run on synthetic absorption data.
#include "torqaa/torqaa_run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "absorption_data.hpp"
#include "common/program_error.hpp"
#include "support/file_faults.hpp"
#include "torqaa/reflection_input.hpp"

namespace torqaa {
namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "\n"
    " TORQAA-97 - Release 97-2 - Apply \"absorption corrections\" by fitting the\n"
    " observed to the calculated diffraction intensities.\n"
    "  \n"
    " \n"
    " \n"
    " \n";

const std::string kDefaultSwitches =
    "\n Command line switches set or assumed (must be given before filename):\n\n"
    " -t5.0 I/sigma threshold for reflections used in parameter determination\n"
    " -u0.000 delta(U)/lambda^2 where delta-U is effectively added to all U\n"
    " -e6 highest even order for spherical harmonic functions (0,2,4,6 or 8)\n"
    " -o3 highest odd order for spherical harmonic functions (1,3,5 or 7)\n";

class TemporaryFolder {
 public:
  TemporaryFolder() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("torqaa_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// The bundled example's CIF and raw files, copied into the folder.
void copy_bundled_example(const TemporaryFolder& folder) {
  const fs::path example = fs::path(TORQA_SOURCE_DIR) / "examples" / "torqaa";
  for (const char* name : {"absorb.fcf", "absorb.raw"}) fs::copy_file(example / name, folder.file(name));
}

struct RunResult {
  int status;
  std::string out;
};

RunResult run(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  int status = torqaa_main(arguments, out);
  return {status, out.str()};
}

TEST(CommandLine, SwitchesAndStem) {
  struct Case {
    std::vector<std::string> arguments;
    float t, u;
    int even, odd;
    const char* stem;
  };
  const Case cases[] = {
      {{"-t3", "-e8", "-o5", "name"}, 3.0f, 0.0f, 8, 5, "name"},
      {{"-T2.5", "-U0.01", "-E4", "-O1", "x"}, 2.5f, 0.01f, 4, 1, "x"},
      {{"-t2", "-t4", "x"}, 4.0f, 0.0f, 6, 3, "x"},
      {{"-t3", "my data"}, 3.0f, 0.0f, 6, 3, "mydata"},
      {{"ignored", "-t3", "dir/name"}, 3.0f, 0.0f, 6, 3, "dir/name"},
      {{"-e10", "-t1e1,7", "x"}, 10.0f, 0.0f, 10, 3, "x"},
      {{"name", "-t3"}, 3.0f, 0.0f, 6, 3, ""},
      {{}, 5.0f, 0.0f, 6, 3, ""},
  };
  for (const auto& c : cases) {
    const CommandLine cl = parse_command_line(join_command_line(c.arguments));
    EXPECT_EQ(cl.settings.t, c.t) << c.arguments.size();
    EXPECT_EQ(cl.settings.u, c.u);
    EXPECT_EQ(cl.settings.even_order, c.even);
    EXPECT_EQ(cl.settings.odd_order, c.odd);
    EXPECT_EQ(cl.stem, c.stem);
  }
}

TEST(CommandLine, BadSwitchesAreRefusedAfterTheBanner) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x", "name"}, {"-t", "name"}, {"-", "name"}, {"-tabc", "name"}, {"-e8.5", "name"},
      {"-t,", "name"}, {"-e99999999999", "name"}, {"-t1e60", "name"},
  };
  for (const auto& arguments : cases) {
    const RunResult r = run(arguments);
    EXPECT_EQ(r.status, 1) << arguments[0];
    EXPECT_EQ(r.out, kBanner + "\n ** Bad command line **\n\n") << arguments[0];
  }
}

TEST(CommandLine, JoinedLineHoldsAtMost79Positions) {
  // "-t3" and a separator take 4 positions; a stem of 75 characters fills 79.
  const std::string stem75(75, 'a');
  EXPECT_EQ(parse_command_line(join_command_line({"-t3", stem75})).stem, stem75);
  const RunResult r = run({"-t3", stem75 + "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n ** Bad command line **\n\n");  // before the banner
}

TEST(CommandLine, MissingStem) {
  const RunResult r = run({"name", "-t3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "\n ** No filename specified on command line **\n\n");
}

TEST(SwitchReport, ValuesTooWideForTheirFieldsPrintAsAsterisks) {
  std::ostringstream defaults;
  print_switch_report(defaults, TorqaaSettings{});
  EXPECT_EQ(defaults.str(), kDefaultSwitches);
  std::ostringstream wide;
  print_switch_report(wide, TorqaaSettings{1000.0f, -0.25f, 10, -1});
  EXPECT_EQ(wide.str(),
            "\n Command line switches set or assumed (must be given before filename):\n\n"
            " -t***** I/sigma threshold for reflections used in parameter determination\n"
            " -u-0.250 delta(U)/lambda^2 where delta-U is effectively added to all U\n"
            " -e* highest even order for spherical harmonic functions (0,2,4,6 or 8)\n"
            " -o* highest odd order for spherical harmonic functions (1,3,5 or 7)\n");
}

TEST(TorqaaRun, FilesThatCannotBeOpened) {
  TemporaryFolder folder;
  const std::string stem = folder.file("name");
  RunResult r = run({stem});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "\n ** Cannot open file " + stem + ".raw **\n\n");
  folder.write("name.raw", "");
  r = run({stem});
  EXPECT_EQ(r.out, kBanner + "\n ** Cannot open file " + stem + ".fcf **\n\n");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"name.raw"});
}

TEST(TorqaaRun, FailedRunsLeaveTheOldCorrectedFileAlone) {
  TemporaryFolder folder;
  const std::string stem = folder.file("name");
  const std::string old_hkl = "   1   2   3  100.00    1.00\n   0   0   0    0.00    0.00\n";
  testing::AbsorptionDataOptions options;
  options.unique_reflections = 30;  // 30 measurements for 41 parameters
  options.measurements_per_reflection = 1;
  const testing::AbsorptionData data = testing::make_absorption_data(options);
  struct Case {
    const char* name;
    std::string fcf, raw;
    std::string message;
  };
  const Case cases[] = {
      {"fcf without list code", "_symmetry_equiv_pos_as_xyz\n'x, y, z'\n_refln_index_h\n1 2 3 4 5 6\n", data.raw_text,
       " ** Unsuitable file " + stem + ".fcf **"},
      // A quoted operator without a y axis is read, not taken for the end of the loop, and is
      // singular.
      {"operator that names no y axis",
       std::string(data.fcf_text).replace(data.fcf_text.find("'-x, y, -z'"), 11, "'x, x, z'"), data.raw_text,
       " ** Unsuitable file " + stem + ".fcf **"},
      {"no raw partner", data.fcf_text, "   0   0   0    1.00    1.00\n", " ** Unsuitable file " + stem + ".raw **"},
      {"too few reflections for 41 parameters", data.fcf_text, data.raw_text,
       " ** Absorption parameters not determined by the data in " + stem +
           ".raw - use lower orders (-e, -o) or more reflections **"},
  };
  for (const auto& c : cases) {
    folder.write("name.hkl", old_hkl);
    folder.write("name.fcf", c.fcf);
    folder.write("name.raw", c.raw);
    const RunResult r = run({stem});
    EXPECT_EQ(r.status, 1) << c.name;
    const std::string tail = "\n" + c.message + "\n\n";
    ASSERT_GE(r.out.size(), tail.size()) << c.name;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.name << "\n" << r.out;
    EXPECT_EQ(folder.read("name.hkl"), old_hkl) << c.name;
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"name.fcf", "name.hkl", "name.raw"})) << c.name;
  }
}

// Operators written without quotes, as CIF allows for a value without blanks, give the run of
// their quoted form, and so does a file with a data name directly after the last operator (a
// new item, which ends the loop although it holds a y). An unquoted line with a y that holds no
// operator makes the file unsuitable, name.hkl kept.
TEST(TorqaaRun, CifOperatorsWithoutQuotesAndTheItemAfterTheLoop) {
  TemporaryFolder folder;
  const std::string stem = folder.file("name");
  const testing::AbsorptionData data = testing::make_absorption_data({});
  const std::string loop = "'x, y, z'\n'-x, y, -z'\n";
  const size_t at = data.fcf_text.find(loop);
  ASSERT_NE(at, std::string::npos);
  auto with_loop = [&](const std::string& operators) { return std::string(data.fcf_text).replace(at, loop.size(), operators); };
  auto run_on = [&](const std::string& fcf) {
    folder.write("name.fcf", fcf);
    folder.write("name.raw", data.raw_text);
    folder.write("name.hkl", "old data\n");
    const RunResult r = run({stem});
    return std::make_tuple(r.status, r.out, folder.read("name.hkl"));
  };
  const auto [status, out, hkl] = run_on(with_loop(loop + "'x+0.5,y+0.5,z'\n'-x+0.5,y+0.5,-z'\n"));
  ASSERT_EQ(status, 0) << out;
  ASSERT_NE(hkl, "old data\n");
  const std::string same[] = {
      loop + "x+0.5,y+0.5,z\n  -x+0.5,y+0.5,-z\n",
      "x,y,z\n -x,y,-z\n x+1/2,y+1/2,z\n-x+1/2,y+1/2,-z\n",
      loop + "_symmetry_space_group_name_H-M 'C 1 2 1'\n",
      "x,y,z\n-x,y,-z\nx+0.5,y+0.5,z\n_symmetry_space_group_name_H-M 'C 1 2 1'\n",
  };
  for (const std::string& operators : same) {
    const auto [other_status, other_out, other_hkl] = run_on(with_loop(operators));
    EXPECT_EQ(other_status, 0) << operators;
    EXPECT_EQ(other_out, out) << operators;
    EXPECT_EQ(other_hkl, hkl) << operators;
  }
  const auto [bad_status, bad_out, bad_hkl] = run_on(with_loop(loop + "x,x,y\n"));
  EXPECT_EQ(bad_status, 1);
  const std::string tail = "\n ** Unsuitable file " + stem + ".fcf **\n\n";
  ASSERT_GE(bad_out.size(), tail.size());
  EXPECT_EQ(bad_out.substr(bad_out.size() - tail.size()), tail);
  EXPECT_EQ(bad_hkl, "old data\n");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"name.fcf", "name.hkl", "name.raw"}));
}

// Numbers printed after a label in the run's output.
double number_after(const std::string& out, const std::string& label) {
  size_t p = out.find(label);
  EXPECT_NE(p, std::string::npos) << label;
  if (p == std::string::npos) return NAN;
  return std::strtod(out.c_str() + p + label.size(), nullptr);
}

TEST(TorqaaRun, RecoversAKnownAbsorptionSurface) {
  TemporaryFolder folder;
  testing::AbsorptionDataOptions options;  // 300 reflections measured 10 times, oblique axes
  const testing::AbsorptionData data = testing::make_absorption_data(options);
  folder.write("abs.fcf", data.fcf_text);
  folder.write("abs.raw", data.raw_text);
  folder.write("abs.hkl", "old data\n");
  const std::string stem = folder.file("abs");
  const RunResult r = run({stem});
  ASSERT_EQ(r.status, 0) << r.out;

  EXPECT_EQ(r.out.substr(0, kBanner.size() + kDefaultSwitches.size()), kBanner + kDefaultSwitches);
  EXPECT_NE(r.out.find("\n    3000 Reflections used to determine 41 parameters\n\n"), std::string::npos) << r.out;
  EXPECT_LT(number_after(r.out, "direction cosine check function ="), 0.0005);
  const double r1_before = number_after(r.out, " R1 =");
  const double r1_after = number_after(r.out, "before parameter refinement\n R1 =");
  EXPECT_GT(r1_before, 0.05) << r.out;
  EXPECT_LT(r1_after, 0.008) << r.out;
  EXPECT_NE(r.out.find("    3000 Corrected reflections written to file " + stem + ".hkl\n\n"), std::string::npos);

  // Every record corrected to within 1.5 % of its value without absorption (measured: the
  // largest deviation of this data set is about 0.6 %).
  std::istringstream hkl(folder.read("abs.hkl"));
  std::istringstream raw(data.raw_text);
  std::string line, raw_line;
  size_t i = 0;
  double worst = 0.0;
  while (std::getline(hkl, line)) {
    if (line == "   0   0   0    0.00    0.00   0") break;
    ASSERT_TRUE(std::getline(raw, raw_line));
    ASSERT_LT(i, data.true_intensity.size());
    EXPECT_EQ(line.size(), 32u);
    EXPECT_EQ(line.substr(0, 12), raw_line.substr(0, 12));   // indices as read
    EXPECT_EQ(line.substr(28, 4), raw_line.substr(28, 4));   // batch as read
    const double corrected = std::strtod(line.substr(12, 8).c_str(), nullptr);
    worst = std::max(worst, std::fabs(corrected / data.true_intensity[i] - 1.0));
    ++i;
  }
  EXPECT_EQ(i, data.true_intensity.size());
  EXPECT_FALSE(std::getline(hkl, line)) << "after the terminator: " << line;
  EXPECT_LT(worst, 0.015);
  std::cout << "R1 " << r1_before << " before, " << r1_after
            << " after; largest relative deviation from the intensities without absorption: " << worst << "\n";
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"abs.fcf", "abs.hkl", "abs.raw"}));
}

TEST(TorqaaRun, TooWideCorrectionsRewriteTheWholeFileDividedByTen) {
  // Fc^2 = 20 I everywhere: the fit finds the factor 20 exactly, and 20 x 999999.99 does not
  // fit even without decimals (999999.99 is 1000000 in single precision).
  TemporaryFolder folder;
  testing::TestRandom random(5);
  std::string fcf = std::string("_torqa_refln_list_code 4\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n") + testing::kListCode4Loop;
  std::string raw;
  for (int i = 1; i <= 30; ++i) {
    const testing::Vector3 u = testing::unit({random.normal(), random.normal(), random.normal()});
    const testing::Vector3 w = testing::unit(testing::cross(u, {random.normal(), random.normal(), random.normal()}));
    const double t = 0.3 + 0.04 * i;  // angle between the incident direction -u and v
    const testing::Vector3 v{-std::cos(t) * u[0] + std::sin(t) * w[0], -std::cos(t) * u[1] + std::sin(t) * w[1],
                             -std::cos(t) * u[2] + std::sin(t) * w[2]};
    const double intensity = i == 7 ? 999999.99 : 100.0 * i;
    fcf += testing::format_line("%d 0 0 %.2f %.2f 1.0\n", i, 20.0 * intensity, 20.0 * intensity);
    raw += testing::format_line("%4d%4d%4d%8s%8.2f%4d%8.5f%8.5f%8.5f%8.5f%8.5f%8.5f\n", i, 0, 0,
                                i == 7 ? "99999999" : testing::format_line("%8.2f", intensity).c_str(), 2.0, i, u[0],
                                v[0], u[1], v[1], u[2], v[2]);
  }
  folder.write("big.fcf", fcf);
  folder.write("big.raw", raw);
  const RunResult r = run({"-e0", "-o0", folder.file("big")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" R1 =   0.0000  after parameter refinement"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Minimum and maximum virtual transmission =    1.000000    1.000000"), std::string::npos);
  const std::string hkl = folder.read("big.hkl");
  EXPECT_EQ(hkl.substr(0, 3 * 33),
            "   1   0   0  200.00    4.00   1\n"
            "   2   0   0  400.00    4.00   2\n"
            "   3   0   0  600.00    4.00   3\n");
  EXPECT_NE(hkl.find("   7   0   02000000.      4.   7\n"), std::string::npos) << hkl;
  EXPECT_EQ(hkl.size(), 31u * 33u);
  EXPECT_EQ(hkl.substr(hkl.size() - 33), "   0   0   0    0.00    0.00   0\n");
}

TEST(TorqaaRun, BundledExampleRuns) {
  TemporaryFolder folder;
  copy_bundled_example(folder);
  const RunResult r = run({"-e4", "-o3", folder.file("absorb")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_LT(number_after(r.out, "before parameter refinement\n R1 ="), 0.5 * number_after(r.out, " R1 ="));
}

// The header as CIF files write it: the operators' id column before them (a listing of P2/m,
// whose centre of symmetry the key ignores: ids 3 and 4 must not become 3x and 4x) or after
// them, ids in quotes, with letters or a sign ("2", '2', 1a, -1 must not make -x of x), double
// quotes, comment lines inside the loop (one holding a y), the current key
// _space_group_symop_operation_xyz, data names in upper or mixed case and in the dotted form of
// the current dictionary. Each fixture is the bundled monoclinic example's header so written,
// followed by the example's reflection records as they stand: every run uses all 900
// reflections and writes the corrected file of the plain quoted loop.
TEST(TorqaaRun, CifSymmetryLoopsAsCifFilesWriteThem) {
  TemporaryFolder folder;
  copy_bundled_example(folder);
  const std::string stem = folder.file("absorb");
  const std::string bundled = folder.read("absorb.fcf");
  const RunResult plain = run({"-e4", "-o3", stem});
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_NE(plain.out.find("\n     900 Reflections used to determine 28 parameters\n"), std::string::npos) << plain.out;
  const std::string plain_hkl = folder.read("absorb.hkl");
  // The records start after the reflection loop's last key; each fixture ends with that key.
  const std::string last_key = "_refln_F_squared_sigma\n";
  const std::string records = bundled.substr(bundled.find(last_key) + last_key.size());
  for (const char* fixture :
       {"p2_site_id.fcf", "p2_site_id_quoted.fcf", "p2_double_quoted.fcf", "p2_comment.fcf", "p2_symop.fcf",
        "p2_ids_in_any_form.fcf", "p2_trailing_id.fcf", "p2_upper_case.fcf", "p2_dotted_names.fcf"}) {
    std::ifstream in(std::string(TORQA_FIXTURE_DIR) + "/" + fixture);
    std::stringstream header;
    header << in.rdbuf();
    const std::string text = header.str();
    ASSERT_EQ(text.rfind("\n_"), text.size() - last_key.size() - 1) << fixture;
    folder.write("absorb.fcf", header.str() + records);
    folder.write("absorb.hkl", "old data\n");
    const RunResult r = run({"-e4", "-o3", stem});
    EXPECT_EQ(r.status, 0) << fixture << "\n" << r.out;
    EXPECT_EQ(r.out, plain.out) << fixture;
    EXPECT_EQ(folder.read("absorb.hkl"), plain_hkl) << fixture;
  }
}

// Where name.hkl cannot take the place of its old file and hard links are not to be had (the
// old file went aside under a name of the run's own), and a lasting fault stops it coming
// back, the message names the old file and where its old contents are. A symbolic link
// planted under the temporary's name is not written through.
TEST(TorqaaRun, AnOldFileThatCannotBePutBackIsNamedAndAPlantedLinkIsNotFollowed) {
  TemporaryFolder folder;
  copy_bundled_example(folder);
  folder.write("absorb.hkl", "old\n");
  const std::string stem = folder.file("absorb");
  const std::string pid = std::to_string(::getpid());
  RunResult r;
  {
    using torqa_test::FileCall;
    torqa_test::FailingFileCalls fault(
        {{FileCall::link, torqa_test::kAnyFile, 0, torqa_test::kForGood, EPERM}, {FileCall::rename, "absorb.hkl"}});
    r = run({"-e4", "-o3", stem});
  }
  EXPECT_EQ(r.status, 1);
  const std::string tail = "\n ** Cannot write file " + stem + ".hkl **\n ** Old " + stem +
                           ".hkl could not be put back: its old contents are in " + stem + ".hkl.old" + pid + " **\n\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(folder.read("absorb.hkl.old" + pid), "old\n");
  fs::rename(folder.file("absorb.hkl.old" + pid), folder.file("absorb.hkl"));

  folder.write("victim", "someone else's file\n");
  fs::create_symlink(folder.file("victim"), folder.file("absorb.hkl.tmp" + pid));
  ASSERT_EQ(run({"-e4", "-o3", stem}).status, 0);
  EXPECT_EQ(folder.read("victim"), "someone else's file\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.file("absorb.hkl"))));
  EXPECT_NE(folder.read("absorb.hkl"), "old\n");
}

// Every write to the corrected file's temporary takes nothing, as on a device with no room that
// reports no error: the run ends with the file's message, the old file intact and no
// temporary left.
TEST(TorqaaRun, ACorrectedFileWhoseWritesTakeNothingKeepsTheOldFile) {
  TemporaryFolder folder;
  copy_bundled_example(folder);
  folder.write("absorb.hkl", "old\n");
  const std::string stem = folder.file("absorb");
  RunResult r;
  {
    const torqa_test::WritesTakingNothing no_room(torqa_test::temporary_name("absorb.hkl"));
    r = run({"-e4", "-o3", stem});
    EXPECT_GE(no_room.refused(), 1);
  }
  EXPECT_EQ(r.status, 1);
  const std::string tail = "\n ** Cannot write file " + stem + ".hkl **\n\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(folder.read("absorb.hkl"), "old\n");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"absorb.fcf", "absorb.hkl", "absorb.raw"}));
}

// The bundled example is what write_absorption_example writes, so it can be made again.
TEST(TorqaaRun, BundledExampleIsTheWritersOutput) {
  const testing::AbsorptionData data = testing::make_absorption_data(testing::bundled_example_options());
  const fs::path example = fs::path(TORQA_SOURCE_DIR) / "examples" / "torqaa";
  auto text = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(text(example / "absorb.fcf"), data.fcf_text);
  EXPECT_EQ(text(example / "absorb.raw"), data.raw_text);
}

}  // namespace
}  // namespace torqaa
