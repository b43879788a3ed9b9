// Tests of the direction-cosine check.
#include "torqaa/direction_cosines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "absorption_data.hpp"
#include "common/program_error.hpp"

namespace torqaa {
namespace {

using testing::Vector3;

// Pairs of beams spread over the sphere, as cosines with the given axes times scale.
RawReflections beams_with_axes(const std::array<Vector3, 3>& axes, double scale, int n) {
  // The fixed seed makes each call with the same n draw the same beams. The Cartesian and oblique
  // sets in the tests therefore describe identical pairs.
  testing::TestRandom random(7);
  RawReflections raw;
  for (int i = 0; i < n; ++i) {
    // Normalising three normal deviates gives directions spread evenly over the sphere.
    Vector3 u = testing::unit({random.normal(), random.normal(), random.normal()});
    Vector3 v = testing::unit({random.normal(), random.normal(), random.normal()});
    auto cosines = [&](const Vector3& b) {
      // Each cosine is the beam's projection on one axis, times scale. For oblique axes these are
      // not Cartesian components.
      return BeamDirection{static_cast<float>(scale * testing::dot(b, axes[0])),
                           static_cast<float>(scale * testing::dot(b, axes[1])),
                           static_cast<float>(scale * testing::dot(b, axes[2]))};
    };
    raw.incident.push_back(cosines(u));
    raw.diffracted.push_back(cosines(v));
    // Intensity and Fc^2 are placeholders, set to 1 so that every array keeps the same length.
    raw.intensity.push_back(1.0f);
    raw.fc_squared.push_back(1.0f);
  }
  return raw;
}

// The function returns the largest change in the dot product of each pair's two beams, not a mean.
// It reads only the first after.count() pairs.
double mean_dot_error(const RawReflections& before_axes_cartesian, const RawReflections& after) {
  double worst = 0.0;
  for (int i = 0; i < after.count(); ++i) {
    const auto& a = before_axes_cartesian.incident[static_cast<size_t>(i)];
    const auto& b = before_axes_cartesian.diffracted[static_cast<size_t>(i)];
    const auto& c = after.incident[static_cast<size_t>(i)];
    const auto& d = after.diffracted[static_cast<size_t>(i)];
    // The angle between the beams is kept.
    worst = std::max(worst, static_cast<double>(std::fabs((a.x * b.x + a.y * b.y + a.z * b.z) - (c.x * d.x + c.y * d.y + c.z * d.z))));
  }
  return worst;
}

TEST(CheckDirectionCosines, OrthonormalFrameGivesTheUnitTransform) {
  const auto axes = testing::oblique_axes(90.0, 90.0, 90.0);
  RawReflections raw = beams_with_axes(axes, 1.0, 200);
  std::ostringstream out;
  // For axes at 90 degrees, the fitted transform should be the unit matrix, with every
  // off-diagonal term near zero.
  const CosineCheckResult r = check_direction_cosines(raw, "x.raw", out);
  EXPECT_NEAR(r.transform.t11, 1.0f, 1e-5f);
  EXPECT_NEAR(r.transform.t22, 1.0f, 1e-5f);
  EXPECT_NEAR(r.transform.t33, 1.0f, 1e-5f);
  EXPECT_NEAR(r.transform.t12, 0.0f, 1e-5f);
  EXPECT_NEAR(r.transform.t13, 0.0f, 1e-5f);
  EXPECT_NEAR(r.transform.t23, 0.0f, 1e-5f);
  EXPECT_LT(r.max_error, 5e-5f);
  // The errors are printed with three decimals, so anything under 0.0005 shows as 0.000.
  EXPECT_NE(out.str().find(" Mean and maximum errors in direction cosine check function =  0.000  0.000\n"),
            std::string::npos)
      << out.str();
}

TEST(CheckDirectionCosines, ObliqueAndScaledFramesBecomeUnitVectors) {
  struct Case {
    double alpha, beta, gamma, scale;
  };
  // A scale of 1.01 checks that lengthened cosines are brought back to unit vectors.
  for (const Case& c : {Case{60, 60, 60, 1.0}, Case{80, 85, 75, 1.0}, Case{90, 90, 90, 1.01}, Case{70, 100, 110, 1.01}}) {
    const auto axes = testing::oblique_axes(c.alpha, c.beta, c.gamma);
    RawReflections raw = beams_with_axes(axes, c.scale, 300);
    const RawReflections cartesian = beams_with_axes(testing::oblique_axes(90, 90, 90), 1.0, 300);
    std::ostringstream out;
    // The check rewrites raw in place. The comparison below uses the corrected beams.
    const CosineCheckResult r = check_direction_cosines(raw, "x.raw", out);
    EXPECT_LT(r.mean_error, 1e-5f) << c.alpha;
    EXPECT_LT(r.max_error, 1e-4f) << c.alpha;
    // The angle between the beams of each pair must match the one for the same beams given in
    // Cartesian form.
    EXPECT_LT(mean_dot_error(cartesian, raw), 1e-4) << c.alpha;
    // The exact transform follows from the axes alone, so it is compared only when the cosines are
    // unscaled.
    if (c.scale == 1.0) {
      const CosineTransform exact = testing::exact_transform(axes);
      EXPECT_NEAR(r.transform.t11, exact.t11, 1e-4f);
      EXPECT_NEAR(r.transform.t12, exact.t12, 1e-4f);
      EXPECT_NEAR(r.transform.t23, exact.t23, 1e-4f);
      EXPECT_NEAR(r.transform.t33, exact.t33, 1e-4f);
    }
  }
}

TEST(CheckDirectionCosines, PrintsTheLargestScatteringAngle) {
  // Beams at right angles: 2theta = 90 degrees, s = 0.5.
  RawReflections raw;
  testing::TestRandom random(3);
  for (int i = 0; i < 50; ++i) {
    Vector3 u = testing::unit({random.normal(), random.normal(), random.normal()});
    // w is perpendicular to u, so v below lies in the plane of u and w.
    Vector3 w = testing::unit(testing::cross(u, {random.normal(), random.normal(), random.normal()}));
    // Incident direction -u; the diffracted beam at 90 degrees or less from it.
    const double t = (i == 17) ? 3.14159265358979 / 2 : 0.3 + 0.01 * i;
    Vector3 v{-std::cos(t) * u[0] + std::sin(t) * w[0], -std::cos(t) * u[1] + std::sin(t) * w[1],
              -std::cos(t) * u[2] + std::sin(t) * w[2]};
    raw.incident.push_back({static_cast<float>(u[0]), static_cast<float>(u[1]), static_cast<float>(u[2])});
    raw.diffracted.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    raw.intensity.push_back(1.0f);
    raw.fc_squared.push_back(1.0f);
  }
  std::ostringstream out;
  const CosineCheckResult r = check_direction_cosines(raw, "x.raw", out);
  EXPECT_NEAR(r.max_two_theta, 90.0f, 0.01f);
  const std::string expected_tail =
      " The mean error should not exceed 0.005, and is usually caused by matrix\n"
      " changes during data processing.  Maximum 2-theta =   90.00 degrees\n";
  // The scattering angle is reported at the end of the output, with two decimals.
  EXPECT_EQ(out.str().substr(out.str().size() - expected_tail.size()), expected_tail);
  // The output starts with a newline before the error line.
  EXPECT_EQ(out.str().rfind("\n Mean and maximum errors in direction cosine check function =", 0), 0u);
}

TEST(CheckDirectionCosines, BeamsInOnePlaneDoNotDetermineTheAxes) {
  RawReflections raw;
  for (int i = 0; i < 40; ++i) {
    // Every beam has z = 0, so the cosines carry no information about the third axis.
    const float a = 0.1f * i, b = a + 1.0f;
    raw.incident.push_back({std::cos(a), std::sin(a), 0.0f});
    raw.diffracted.push_back({std::cos(b), std::sin(b), 0.0f});
    raw.intensity.push_back(1.0f);
    raw.fc_squared.push_back(1.0f);
  }
  std::ostringstream out;
  try {
    check_direction_cosines(raw, "dir/x.raw", out);
    FAIL() << "no error";
  } catch (const torqa::ProgramError& e) {
    // The message repeats the file name exactly as it was passed, directory included.
    EXPECT_STREQ(e.what(), " ** Direction cosines in dir/x.raw do not determine the crystal axes **");
  }
}

}  // namespace
}  // namespace torqaa
