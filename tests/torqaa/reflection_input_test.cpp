// Tests of the CIF reflection list, the reflection key and the raw reflection input.
#include "torqaa/reflection_input.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "absorption_data.hpp"
#include "common/cif_text.hpp"
#include "common/program_error.hpp"

namespace torqaa {
namespace {

// The rotation of one line of the symmetry loop, its operator found among the line's values.
std::optional<std::array<float, 9>> rotation_of_line(std::string_view line) {
  std::vector<torqa::CifValue> values;
  torqa::append_cif_values(line, 1, values);
  return parse_operator_rotation(torqa::read_cif_loop_line(values).operator_text);
}

FcfOperators operators_of(std::initializer_list<const char*> lines) {
  FcfOperators ops;
  for (const char* line : lines) EXPECT_TRUE(add_operator(ops, rotation_of_line(line).value()));
  form_row_codes(ops);
  return ops;
}

TEST(ParseOperatorRotation, AcceptsEitherCaseWithOrWithoutBlanks) {
  const std::array<float, 9> expected{-1, 1, 0, 0, 1, 0, 0, 0, -1};
  for (const char* text : {"'-x+y, y, 1/2-z'", "'-X+Y,Y,1/2-Z'", " 2 '-x+y, y+1/3,-z+1/2' ", "-x+y, y, -z", "  -x+y,y,-z+0.5 "}) {
    EXPECT_EQ(rotation_of_line(text), expected) << text;
  }
  EXPECT_EQ(rotation_of_line("'x, y, z'"), (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// A CIF file has no comment inside a quoted operator: a "!" or any other stray character is
// passed over and the operator read whole. A text that gives no symmetry operator (fewer than
// three rows, a singular rotation) is none.
TEST(ParseOperatorRotation, ReadsTheQuotedTextWholeAndRefusesWhatIsNoOperator) {
  const std::array<float, 9> two_fold_b{-1, 0, 0, 0, 1, 0, 0, 0, -1};
  for (const char* text : {"'-x, y!, -z'", "'-x!, y, -z'", "'-x, y, -z!'", "'-x, y#, -z'", "'-x, y;, -z' ! y"}) {
    EXPECT_EQ(rotation_of_line(text), two_fold_b) << text;
  }
  for (const char* text : {"'-x, y'", "'-x'", "'x, x, z'", "'x, y, '", "'x, y!, '", "_symmetry_equiv_pos_site_id"}) {
    EXPECT_EQ(rotation_of_line(text), std::nullopt) << text;
  }
}

TEST(ReflectionKey, FriedelOppositesAndEquivalentsShareAKey) {
  const FcfOperators centric = operators_of({"'x, y, z'", "'-x, -y, -z'"});
  EXPECT_EQ(centric.rotations.size(), 1u);  // opposite operators are kept once
  EXPECT_EQ(reflection_key(1, 2, 3, centric), 1 + 2 * 1000 + 3 * 1000000);
  EXPECT_EQ(reflection_key(-1, -2, -3, centric), 1 + 2 * 1000 + 3 * 1000000);

  const FcfOperators p2 = operators_of({"'x, y, z'", "'-x, y, -z'"});
  EXPECT_EQ(p2.rotations.size(), 2u);
  EXPECT_EQ(reflection_key(1, 2, 3, p2), 3002001);
  EXPECT_EQ(reflection_key(-1, 2, -3, p2), 3002001);
  EXPECT_EQ(reflection_key(1, -2, 3, p2), 3002001);
  EXPECT_NE(reflection_key(1, 2, -3, p2), 3002001);
  EXPECT_EQ(reflection_key(0, 0, 0, p2), 0);
  // Indices far beyond the key's range saturate instead of overflowing.
  EXPECT_EQ(reflection_key(9999, 9999, 9999, p2), 2147483647);
}

TEST(CombSortAndMerge, SortsKeysAndAveragesEqualOnes) {
  std::vector<std::int32_t> keys{-1, 50, 7, 50, 3, 7, 2000, 1, 12, 11, 10, 9, 8};
  std::vector<float> values{0, 100, 1, 200, 3, 3, 5, 6, 7, 8, 9, 10, 11};
  comb_sort(keys, values);
  EXPECT_EQ(keys, (std::vector<std::int32_t>{-1, 1, 3, 7, 7, 8, 9, 10, 11, 12, 50, 50, 2000}));
  merge_equal_keys(keys, values);
  EXPECT_EQ(keys, (std::vector<std::int32_t>{-1, 1, 3, 7, 8, 9, 10, 11, 12, 50, 2000}));
  EXPECT_FLOAT_EQ(values[3], 2.0f);
  EXPECT_FLOAT_EQ(values[9], 150.0f);
  EXPECT_FLOAT_EQ(values[10], 5.0f);
}

using testing::kListCode4Loop;

const std::string kHeader =
    std::string("data_x\n_torqa_refln_list_code 4\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z'\n") + kListCode4Loop;

// The header above with one piece of its text replaced.
std::string replaced(const std::string& from, const std::string& to) {
  std::string t = kHeader;
  t.replace(t.find(from), from.size(), to);
  return t;
}

void read_fcf(const std::string& text, float t, FcfOperators& ops, FcfReflections& refl) {
  std::istringstream in(text);
  read_fcf_reflections(in, "dir/name.fcf", t, ops, refl);
}

// The header, with the reflection 1 2 3 after it, keeps the two rotations of P2 (the centred
// copies and the inversion have the same or the opposite rotations) and reads the reflection.
void expect_p2_with_its_reflection(const std::string& header) {
  FcfOperators ops;
  FcfReflections refl;
  read_fcf(header + "1 2 3 10 10 1\n", 5.0f, ops, refl);
  EXPECT_EQ(ops.rotations, (std::vector<std::array<float, 9>>{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}}))
      << header;
  EXPECT_EQ(refl.count(), 2) << header;
}

// The file is refused as unsuitable, with the message naming it.
void expect_unsuitable(const std::string& text) {
  FcfOperators ops;
  FcfReflections refl;
  try {
    read_fcf(text, 5.0f, ops, refl);
    ADD_FAILURE() << "accepted:\n" << text;
  } catch (const torqa::ProgramError& e) {
    EXPECT_STREQ(e.what(), " ** Unsuitable file dir/name.fcf **");
  }
}

TEST(ReadFcfReflections, MergesEquivalentsAndAppliesTheThreshold) {
  const std::string text = std::string(kHeader) +
                           "   1   2   3   100.0   100.0   1.0\n"
                           "  -1   2  -3   200.0   200.0   1.0\n"
                           "   2   0   0    60.0    40.0   8.0\n"  // 5*8 = 40 is not above 40: kept
                           "   3   0   0    60.0    39.9   8.0\n"  // not kept
                           "   0   0   0    60.0    60.0   1.0\n"  // key 0: not kept
                           "   4   0   0   ?   ?   ?\n"            // unreadable: skipped
                           "_refln_end\n"
                           "   5   0   0    60.0    60.0   1.0\n";
  FcfOperators ops;
  FcfReflections refl;
  read_fcf(text, 5.0f, ops, refl);
  ASSERT_EQ(refl.count(), 3);
  EXPECT_EQ(refl.keys[0], -1);
  EXPECT_EQ(refl.keys[1], 2);
  EXPECT_FLOAT_EQ(refl.fc_squared[1], 60.0f);
  EXPECT_EQ(refl.keys[2], 3002001);
  EXPECT_FLOAT_EQ(refl.fc_squared[2], 150.0f);
}

// The values of the reflection loop come from the columns their data names give, wherever the
// loop lists them; other columns are passed over, and a loop without a column the list code
// needs is refused rather than read from another column. Each file holds the reflection 1 0 0
// with Fo^2 50, sigma 2 and Fc 8 (Fc^2 64).
TEST(ReadFcfReflections, ColumnsAreTakenByTheirDataNames) {
  const std::string head = "data_x\n_torqa_refln_list_code 6\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z'\n";
  const std::string hkl = "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n";
  const struct {
    std::string text;
    bool read;
  } cases[] = {
      // List code 6 in its usual order, with the phase after it, and in other orders.
      {head + hkl + "_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_F_calc\n_refln_phase_calc\n"
                    "1 0 0 50.0 2.0 8.0 120.0\n",
       true},
      {head + hkl + "_refln_F_calc\n_refln_phase_calc\n_refln_F_squared_meas\n_refln_F_squared_sigma\n"
                    "1 0 0 8.0 120.0 50.0 2.0\n",
       true},
      {head + "loop_\n_refln_F_squared_sigma\n_refln_observed_status\n_refln_F_calc\n_refln_index_l\n"
              "_refln_index_k\n_refln_index_h\n_refln_F_squared_meas\n2.0 o 8.0 0 0 1 50.0\n",
       true},
      // Several names on one line.
      {head + "loop_\n_refln_index_h _refln_index_k _refln_index_l\n_refln_F_calc _refln_F_squared_meas "
              "_refln_F_squared_sigma\n1 0 0 8.0 50.0 2.0\n",
       true},
      // Blank and comment lines among the names.
      {head + hkl + "\n# the measured intensities\n_refln_F_squared_meas\n_refln_F_squared_sigma\n  #\n"
                    "_refln_F_calc\n1 0 0 50.0 2.0 8.0\n",
       true},
      // List code 4 by name: Fc^2 from its own column.
      {"data_x\n_torqa_refln_list_code 4\nloop_\n_symmetry_equiv_pos_as_xyz\n"
       "'x, y, z'\n'-x, y, -z'\n" + hkl + "_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_F_squared_calc\n"
       "1 0 0 50.0 2.0 64.0\n",
       true},
      // A loop that lacks a column the list code needs.
      {head + hkl + "_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_F_squared_calc\n1 0 0 50.0 2.0 8.0\n", false},
      {head + hkl + "_refln_F_squared_meas\n_refln_F_calc\n1 0 0 50.0 8.0 2.0\n", false},
      {head + "loop_\n_refln_index_h\n_refln_index_k\n_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_F_calc\n"
              "1 0 50.0 2.0 8.0 0\n",
       false},
  };
  for (const auto& c : cases) {
    if (!c.read) {
      expect_unsuitable(c.text);
      continue;
    }
    FcfOperators ops;
    FcfReflections refl;
    ASSERT_NO_THROW(read_fcf(c.text, 5.0f, ops, refl)) << c.text;
    ASSERT_EQ(refl.count(), 2) << c.text;
    EXPECT_EQ(refl.keys[1], 1) << c.text;
    EXPECT_FLOAT_EQ(refl.fc_squared[1], 64.0f) << c.text;
  }
}

TEST(ReadFcfReflections, AnUnquotedLineWithoutYEndsTheSymmetryLoop) {
  std::string text = kHeader;
  text.insert(text.find("loop_\n_refln"), "_space_group_name_H-M_alt 'P 2'\n'x, x, z'\n");
  FcfOperators ops;
  FcfReflections refl;
  read_fcf(text + "1 2 3 10 10 1\n", 5.0f, ops, refl);
  EXPECT_EQ(ops.rotations.size(), 2u);
  EXPECT_EQ(refl.count(), 2);
}

// An operator written without quotes is read as its quoted form, and a new CIF item directly
// after the last operator ends the loop whatever letters it holds: each file keeps the two
// operators of P2 (the centred copies have the same rotations) and reads its reflection.
TEST(ReadFcfReflections, UnquotedOperatorsAndTheItemAfterTheLoop) {
  const std::string cases[] = {
      replaced("'-x, y, -z'\n", "'-x, y, -z'\nx+0.5,y+0.5,z\n  -x+1/2,y+1/2,-z\n"),
      replaced("'x, y, z'\n'-x, y, -z'\n", "x,y,z\n-x,y,-z\n"),
      replaced("'-x, y, -z'\n", "'-x, y, -z'\n_symmetry_space_group_name_H-M 'P 1 2 1'\n"),
      replaced("'-x, y, -z'\n", "'-x, y, -z'\n  _symmetry_Int_Tables_number 3\n'x, x, z'\n"),
      replaced("'-x, y, -z'\nloop_\n", "'-x, y, -z'\nLOOP_\n"),
  };
  for (const auto& text : cases) expect_p2_with_its_reflection(text);
}

// A loop line holds CIF values: the operator's id before it (digits alone), quoted or not,
// double quotes, comment lines inside the loop, and the current key of the loop with its id
// column: each file keeps the two rotations of P2 (ids 3 and 4 of the P2/m listing are no
// coefficients of x) and reads its reflection. An operator after an id that names no y axis, or
// a comment line after which the loop goes on to one, makes the file unsuitable.
TEST(ReadFcfReflections, SymmetryLoopsAsCifFilesWriteThem) {
  const std::string loop = "_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z'\n";
  const std::string site_id = "_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n";
  const std::string symop = "_space_group_symop_id\n_space_group_symop_operation_xyz\n";
  const std::string read[] = {
      replaced(loop, site_id + "1 x,y,z\n2 -x,y,-z\n3 -x,-y,-z\n4 x,-y,z\n"),
      replaced(loop, site_id + "  1 'x, y, z'\n  2 '-x, y, -z'\n  3 \"-x, -y, -z\"\n  4 \"x, -y, z\"\n"),
      replaced(loop, "_symmetry_equiv_pos_as_xyz\n\"x, y, z\"\n\"-x, y, -z\"\n"),
      replaced(loop, "_symmetry_equiv_pos_as_xyz\n# identity, then the two-fold along y\n'x, y, z'\n  # y\n#\n'-x, y, -z'\n"),
      replaced(loop, "_space_group_symop_operation_xyz\n'x, y, z'\n'-x, y, -z'\n"),
      replaced(loop, symop + "1 x,y,z\n2 -x,y,-z\n# y\n3 -x,-y,-z\n4 x,-y,z\n"),
      replaced(loop, loop + symop + "1 x,y,z\n2 -x,y,-z\n"),  // both loops
  };
  for (const auto& text : read) expect_p2_with_its_reflection(text);
  const std::string unsuitable[] = {
      replaced(loop, site_id + "1 x,y,z\n2 'x, x, z'\n"),
      replaced(loop, symop + "1 x,y,z\n2 \"z,x,x\"\n"),
      replaced(loop, symop + "1 x,y,z\n# no operator: z,x,x\n2 -x,-y\n"),
  };
  for (const auto& text : unsuitable) expect_unsuitable(text);
}

TEST(ReadFcfReflections, UnsuitableHeadersEndTheRun) {
  const std::string cases[] = {
      replaced("_refln_index_h", "_refln_index_x"),        // no reflection loop
      replaced("code 4", "code 3"),                         // wrong list code
      replaced("_torqa_refln_list_code 4\n", ""),           // no list code
      replaced("code 4", "code four"),                      // unreadable list code
      replaced("_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z'\n", ""),  // no operators
      replaced("'-x, y, -z'", "'-x, y'"),                 // an operator of two rows
      replaced("'-x, y, -z'", "'-y, -y, -z'"),            // a singular rotation
      // A quoted operator that names no y axis is an operator line, and singular.
      replaced("'-x, y, -z'", "'x, x, z'"),
      replaced("'-x, y, -z'", "  'z,x,x'"),
      replaced("'x, y, z'\n", "'x, x, z'\n'x, y, z'\n"),
      // An unquoted line with a y is an operator line too, and refused when it holds none.
      replaced("'-x, y, -z'\n", "'-x, y, -z'\nx,x,y\n"),
      replaced("'-x, y, -z'\n", "'-x, y, -z'\n  -x,y\n"),
      "",
  };
  for (const auto& text : cases) expect_unsuitable(text);
}

TEST(ReadFcfReflections, MoreOperatorsThanTheTableHoldsMakeTheFileUnsuitable) {
  // Malformed operators can all differ: the regular rotations from these rows, 276 of 8^3
  // (the "y" after the quotes keeps every line in the symmetry loop).
  const char* rows[] = {"x", "y", "z", "x+y", "x+z", "y+z", "x+y+z", "x-y"};
  const int vectors[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, -1, 0}};
  std::string text = "_torqa_refln_list_code 4\n_symmetry_equiv_pos_as_xyz\n";
  int written = 0;
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b)
      for (int c = 0; c < 8; ++c) {
        const int* u = vectors[a];
        const int* v = vectors[b];
        const int* w = vectors[c];
        const int det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                        u[2] * (v[0] * w[1] - v[1] * w[0]);
        if (det != 0 && written++ <= kMaxOperators) {
          text += std::string("'") + rows[a] + ", " + rows[b] + ", " + rows[c] + "' y\n";
        }
      }
  text += "loop_\n_refln_index_h\n1 2 3 10 10 1\n";
  FcfOperators ops;
  FcfReflections refl;
  EXPECT_THROW(read_fcf(text, 1.0f, ops, refl), torqa::ProgramError);
  EXPECT_EQ(static_cast<int>(ops.rotations.size()), kMaxOperators);
}

TEST(ReadFcfReflections, TooManyReflectionsForTheTable) {
  std::ostringstream text;
  text << "_torqa_refln_list_code 4\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n" << kListCode4Loop;
  // 99,998 reflections fit beside the sentinel; the next one does not.
  int written = 0;
  for (int l = 1; written < kReflectionCapacity - 1; ++l)
    for (int k = 0; k < 100 && written < kReflectionCapacity - 1; ++k)
      for (int h = 0; h < 100 && written < kReflectionCapacity - 1; ++h, ++written)
        text << h << ' ' << k << ' ' << l << " 10 10 1\n";
  FcfOperators ops;
  FcfReflections refl;
  try {
    read_fcf(text.str(), 1.0f, ops, refl);
    FAIL() << "accepted";
  } catch (const torqa::ProgramError& e) {
    EXPECT_STREQ(e.what(), " ** Too many reflections in .fcf file - use larger version of TORQAA **");
  }
}

std::string raw_line(int h, int k, int l, const char* intensity, const char* sigma, int batch = 1) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%4d%4d%4d%8s%8s%4d%8.5f%8.5f%8.5f%8.5f%8.5f%8.5f\n", h, k, l, intensity, sigma,
                batch, 0.6, 0.0, 0.0, 0.6, 0.8, 0.8);
  return buffer;
}

TEST(ReadRawRecord, FixedColumnsWithImpliedDecimals) {
  auto r = read_raw_record("   1  -2   3 1000.00   20.00   7 0.10000 -.20000 0.30000 0.40000 0.50000 0.60000");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->h, 1);
  EXPECT_EQ(r->k, -2);
  EXPECT_EQ(r->l, 3);
  EXPECT_FLOAT_EQ(r->intensity, 1000.0f);
  EXPECT_FLOAT_EQ(r->sigma, 20.0f);
  EXPECT_EQ(r->batch, 7);
  EXPECT_FLOAT_EQ(r->incident().y, 0.3f);
  EXPECT_FLOAT_EQ(r->diffracted().x, -0.2f);
  // No decimal point: the last digits are decimals; blanks inside a field are ignored.
  auto implied = read_raw_record("   1   2   3  1 2345    2000   1   50000");
  ASSERT_TRUE(implied);
  EXPECT_FLOAT_EQ(implied->intensity, 123.45f);
  EXPECT_FLOAT_EQ(implied->sigma, 20.0f);
  EXPECT_FLOAT_EQ(implied->cosines[0], 0.5f);
  EXPECT_FLOAT_EQ(implied->cosines[5], 0.0f);  // short line: missing fields are 0
  EXPECT_FALSE(read_raw_record("   1   2   3 1000.0x   20.00"));
  EXPECT_FALSE(read_raw_record("   1   2   3   1E999   20.00"));  // not a finite number
}

TEST(ReadRawReflections, KeepsMeasurementsWithAPartnerAboveTheThreshold) {
  FcfOperators ops;
  FcfReflections fcf;
  read_fcf(std::string(kHeader) + "1 2 3 100 100 1\n2 0 0 50 50 1\n", 5.0f, ops, fcf);
  const std::string text = raw_line(-1, 2, -3, "1000.00", "20.00") +  // kept, equivalent of 1 2 3
                           raw_line(0, 0, 0, "1000.00", "20.00") +    // skipped, reading goes on
                           raw_line(2, 0, 0, "99.00", "20.00") +      // below 5 sigma
                           raw_line(2, 0, 0, "100.00", "0.00") +      // sigma 0 never kept
                           raw_line(3, 0, 0, "100.00", "1.00") +      // no partner
                           "garbage line that cannot be read as a record with fields\n" +
                           raw_line(-2, 0, 0, "100.00", "20.00");     // kept (5 sigma is not above I)
  std::istringstream in(text);
  RawReflections raw;
  read_raw_reflections(in, "name.raw", 5.0f, ops, fcf, raw);
  ASSERT_EQ(raw.count(), 2);
  EXPECT_FLOAT_EQ(raw.fc_squared[0], 100.0f);
  EXPECT_FLOAT_EQ(raw.fc_squared[1], 50.0f);
  EXPECT_FLOAT_EQ(raw.intensity[1], 100.0f);
  EXPECT_FLOAT_EQ(raw.incident[0].x, 0.6f);
  EXPECT_FLOAT_EQ(raw.diffracted[0].z, 0.8f);
}

TEST(ReadRawReflections, NoUsableRecordAndTooManyRecordsEndTheRun) {
  FcfOperators ops;
  FcfReflections fcf;
  read_fcf(std::string(kHeader) + "1 2 3 100 100 1\n", 5.0f, ops, fcf);
  {
    std::istringstream in(raw_line(3, 0, 0, "100.00", "1.00"));
    RawReflections raw;
    try {
      read_raw_reflections(in, "a/name.raw", 5.0f, ops, fcf, raw);
      ADD_FAILURE();
    } catch (const torqa::ProgramError& e) {
      EXPECT_STREQ(e.what(), " ** Unsuitable file a/name.raw **");
    }
  }
  {
    // 99,999 kept records fit; the 100,000th ends the run.
    const std::string line = raw_line(1, 2, 3, "100.00", "1.00");
    std::string text;
    text.reserve(line.size() * kReflectionCapacity);
    for (int i = 0; i < kReflectionCapacity - 1; ++i) text += line;
    std::istringstream fits(text);
    RawReflections raw;
    read_raw_reflections(fits, "name.raw", 5.0f, ops, fcf, raw);
    EXPECT_EQ(raw.count(), kReflectionCapacity - 1);
    std::istringstream too_many(text + line);
    try {
      read_raw_reflections(too_many, "name.raw", 5.0f, ops, fcf, raw);
      ADD_FAILURE();
    } catch (const torqa::ProgramError& e) {
      EXPECT_STREQ(e.what(), " ** Too many .raw data - use higher I/sigma or larger version of TORQAA **");
    }
  }
}

}  // namespace
}  // namespace torqaa
