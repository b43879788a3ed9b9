// The FA reflection file: records, damping, the 9999 scale and the empty file.
#include "torqac/fa_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "merged_set_fixture.hpp"

namespace torqac {
namespace {

using testing::OwnedSet;
using testing::Record;

TEST(FaFile, RecordsScaledToTheLargestValue) {
  OwnedSet set;
  // Each record uses k = -3 and l = 12, and s_squared 0 leaves F undamped, so the written values
  // depend only on the scale and on which records are flagged.
  auto add = [&](int h, float fa, float sig, int alpha, float flag) {
    Record r;
    r.h = h, r.k = -3, r.l = 12;
    r.f_plus = fa;
    r.sigma = sig;
    r.epsilon_root = flag;
    r.s_squared = 0.0f;  // no damping
    set.add(r);
    // alpha is held in its own column of the set, not in Record, so it is set on the row just
    // added.
    set.alpha().back() = alpha;
  };
  add(1, 2.0f, 0.5f, 90, 1.0f);
  add(2, 4.0f, 0.25f, 270, 1.0f);
  add(3, 9.0f, 0.1f, 0, -1.0f);  // flag -1: not written, not in the scale
  add(-4, -0.4f, 0.1f, 180, 1.0f);
  std::ostringstream file;
  // Only records flagged 1 count. The largest of their values is 4.0, so the scale is 9999 / 4 =
  // 2499.75: F 2 becomes 4999.50, sigma 0.5 becomes 1249.88 and F -0.4 becomes -999.90. If the
  // flagged-out F 9 were counted, it would set the scale instead.
  EXPECT_EQ(write_fa_records(fa_alpha_view(set.view()), file), 3u);
  EXPECT_EQ(file.str(),
            "   1  -3  12 4999.50 1249.88  90\n"
            "   2  -3  12 9999.00  624.94 270\n"
            "  -4  -3  12 -999.90  249.98 180\n");
  EXPECT_EQ(fa_count_line(3, "xx_fa.hkl"), "        3 Reflections written to file xx_fa.hkl for input to TORQAD/E");
}

TEST(FaFile, DampingIsStoredBackAndASigmaCanSetTheScale) {
  OwnedSet set;
  Record r;
  r.f_plus = 1.0f;
  r.sigma = 2.0f;
  r.epsilon_root = 1.0f;
  r.s_squared = 0.2f;
  set.add(r);
  set.alpha()[0] = 0;
  std::ostringstream file;
  write_fa_records(fa_alpha_view(set.view()), file);
  // With s_squared 0.2 the stored F+ becomes 1.0 * exp(-0.5). Sigma 2 is twice F in the written
  // line, so as the largest value it gets 9999.00 and F gets half of that.
  EXPECT_NEAR(set.f_plus[0], std::exp(-0.5f), 1e-6);
  EXPECT_EQ(file.str(), "   0   0   0 4999.50 9999.00   0\n");
}

TEST(FaFile, NoUsableSignalGivesAnEmptyFile) {
  OwnedSet set;
  Record r;
  r.epsilon_root = -1.0f;
  set.add(r);
  std::ostringstream file;
  // A set whose only record is flagged -1 writes nothing and returns 0, and so does a set with no
  // records.
  EXPECT_EQ(write_fa_records(fa_alpha_view(set.view()), file), 0u);
  EXPECT_EQ(file.str(), "");
  OwnedSet empty;
  EXPECT_EQ(write_fa_records(fa_alpha_view(empty.view()), file), 0u);
}

}  // namespace
}  // namespace torqac
