// Warnings of reflections finer than half the wavelength: the count, the texts, the wavelength
// with four decimals whatever its size.
#include "common/finer_reflections.hpp"

#include <gtest/gtest.h>

namespace torqa {
namespace {

TEST(FinerReflections, TenWarnedThenCounted) {
  FinerReflectionCount count;
  EXPECT_EQ(finer_reflections_summary(count, "peak.sca", 9.792f), "");
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(count.add()) << i;
  EXPECT_FALSE(count.add());
  EXPECT_FALSE(count.add());
  EXPECT_EQ(count.skipped, 12);
  EXPECT_EQ(finer_reflections_summary(count, "peak.sca", 9.792f),
            " ** 12 reflections of peak.sca finer than half the wavelength 9.7920 A were skipped: is 9.7920 the "
            "wavelength in A? **");
}

// The wavelength as typed on CELL, also when it is an energy in keV or in eV.
TEST(FinerReflections, WavelengthWithFourDecimals) {
  struct Case {
    float wavelength;
    const char* shown;
  };
  const Case cases[] = {{9.792f, "9.7920"},    {0.9792f, "0.9792"},   {1.5418f, "1.5418"},
                        {12.3984f, "12.3984"}, {0.98f, "0.9800"},     {99.99f, "99.9900"},
                        {12398.4f, "12398.4004"},  // the float nearest to 12398.4 is 12398.400390625
                        {1.0e20f, "100000002004087734272.0000"}};
  for (const Case& c : cases) {
    EXPECT_EQ(finer_reflection_warning(7, "x.hkl", c.wavelength),
              std::string(" ** Warning: reflection at line 7 of x.hkl is finer than half the wavelength ") + c.shown +
                  " A: skipped **");
  }
}

}  // namespace
}  // namespace torqa
