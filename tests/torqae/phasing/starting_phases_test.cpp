// Starting phases: the enantiomorph, the symmetry expansion, point-atom structure factors, phases from FA, the heavy-atom phases and the CIF weights.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "common/program_error.hpp"
#include "support/point_atoms.hpp"
#include "torqae/phasing/owned_columns.hpp"
#include "torqae/phasing/starting_phases.hpp"
#include "torqae/phasing/weight_functions.hpp"

namespace {

using torqa::testing::parse_operator;
using torqae_test::flat_profile;
using torqae_test::OwnedColumns;

std::vector<torqa::SymmetryOperator> operators_of(std::initializer_list<const char*> texts) {
  std::vector<torqa::SymmetryOperator> ops;
  for (const char* t : texts) ops.push_back(parse_operator(t));
  return ops;
}

// Each case starts from the site (0.1, 0.2, 0.3), and every case expects it moved. P4122 and
// P212121 both expect (0.9, 0.8, 0.7), each coordinate being 1 − x. I41 expects y at 0.3 instead
// of 0.8. Only P4122 reports true, and only then are the translations rewritten.
TEST(Enantiomorph, ScrewAxesAndInversionCentres) {
  struct Case {
    const char* name;
    std::vector<torqa::SymmetryOperator> ops;
    float latt;
    bool converted;
    std::array<float, 3> site;
  };
  std::vector<Case> cases{
      {"P4122",
       operators_of({"x,y,z", "-x,-y,z+1/2", "-y,x,z+1/4", "y,-x,z+3/4", "-x,y,-z", "x,-y,-z+1/2", "y,x,-z+3/4",
                     "-y,-x,-z+1/4"}),
       -1.0f, true, {0.9f, 0.8f, 0.7f}},
      {"P212121", operators_of({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}), -1.0f, false,
       {0.9f, 0.8f, 0.7f}},
      {"I41", operators_of({"x,y,z", "-x,-y,z", "-y,x+1/2,z+1/4", "y,-x+1/2,z+1/4"}), -2.0f, false,
       {0.9f, 0.3f, 0.7f}},
  };
  // The loop takes each case by reference because invert_substructure rewrites c.ops in place;
  // `before` keeps the original translations to compare against.
  for (Case& c : cases) {
    std::vector<torqa::SymmetryOperator> before = c.ops;
    std::vector<float> x{0.1f}, y{0.2f}, z{0.3f};
    EXPECT_EQ(torqae::invert_substructure(c.ops, c.latt, x, y, z, 1), c.converted) << c.name;
    EXPECT_NEAR(x[0], c.site[0], 1e-6f) << c.name;
    EXPECT_NEAR(y[0], c.site[1], 1e-6f) << c.name;
    EXPECT_NEAR(z[0], c.site[2], 1e-6f) << c.name;
    // Operator 0 keeps its translation in every case, converted or not.
    EXPECT_EQ(c.ops[0].translation, before[0].translation) << c.name;
    for (size_t o = 1; o < c.ops.size(); ++o) {
      for (size_t q = 0; q < 3; ++q) {
        // For a converted group each translation component t of the other operators becomes 1 − t,
        // zero included. For P4122's "-y,x,z+1/4" that gives (1, 1, 0.75), not (0, 0, 0.75).
        float expected = c.converted ? 1.0f - before[o].translation[q] : before[o].translation[q];
        EXPECT_FLOAT_EQ(c.ops[o].translation[q], expected) << c.name << " operator " << o;
      }
    }
  }
}

// Two sites under two operators fill four slots, and the count returned is 4. The images of all
// sites follow the input sites, so slot 2 is operator 1 applied to site 0: (−0.1, 0.7, −0.3). The
// coordinates are not brought back into 0..1, and each image keeps its site's weight.
TEST(SiteExpansion, ImagesFollowTheInputSitesAndOverflowEndsTheRun) {
  auto ops = operators_of({"x,y,z", "-x,y+1/2,-z"});
  std::vector<float> x{0.1f, 0.3f, 0, 0}, y{0.2f, 0.4f, 0, 0}, z{0.3f, 0.5f, 0, 0}, w{34, 17, 0, 0};
  EXPECT_EQ(torqae::expand_sites(x, y, z, w, 2, ops), 4);
  EXPECT_FLOAT_EQ(x[2], -0.1f);
  EXPECT_FLOAT_EQ(y[2], 0.7f);
  EXPECT_FLOAT_EQ(w[3], 17.0f);
  EXPECT_FLOAT_EQ(z[3], -0.5f);
  // Arrays of three cannot hold the four entries, so the expansion throws ProgramError instead of
  // writing past their end.
  std::vector<float> small(3, 0.1f);
  EXPECT_THROW(torqae::expand_sites(small, small, small, small, 2, ops), torqa::ProgramError);
}

// Two Se sites expanded by the four P212121 operators give eight scatterers, and their F and phase
// are compared with an independent point-atom sum.
TEST(HeavyAtomStructureFactors, AgreeWithIndependentPointAtoms) {
  auto ops = operators_of({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"});
  std::vector<torqa::testing::PointAtom> atoms{{{0.11, 0.23, 0.37}, 34}, {{0.61, 0.05, 0.81}, 34}};
  const int hkl[][3] = {{1, 2, 3}, {2, 0, 1}, {3, 5, 2}, {0, 4, 7}, {5, 1, 1}};
  OwnedColumns cols(5, 5);
  for (size_t r = 0; r < 5; ++r) {
    cols.h[r] = hkl[r][0];
    cols.k[r] = hkl[r][1];
    cols.l[r] = hkl[r][2];
  }
  // There are eight slots because expand_sites writes 2 sites × 4 operators into these same
  // arrays.
  std::vector<float> x(8), y(8), z(8), w(8);
  for (size_t i = 0; i < 2; ++i) {
    x[i] = static_cast<float>(atoms[i].x[0]);
    y[i] = static_cast<float>(atoms[i].x[1]);
    z[i] = static_cast<float>(atoms[i].x[2]);
    w[i] = 34;
  }
  std::int64_t n = torqae::expand_sites(x, y, z, w, 2, ops);
  torqae::heavy_atom_structure_factors(torqae::heavy_atom_columns(cols.view()), x, y, z, w, n);
  for (size_t r = 0; r < 5; ++r) {
    auto sf = torqa::testing::structure_factor({hkl[r][0], hkl[r][1], hkl[r][2]}, atoms, ops);
    double f = std::hypot(sf.a, sf.b);
    // The tolerance is 1e-3 of 34 × 8, the largest |F| eight atoms of weight 34 can reach.
    EXPECT_NEAR(cols.f_heavy[r], f, 1e-3 * 34 * 8);
    // Phases are checked only where |F| > 10, where they are well defined.
    if (f > 10) {
      double phi = std::fmod(std::atan2(sf.b, sf.a) * 180 / M_PI + 720, 360);
      // std::remainder folds the difference into −180..180, so phases either side of 0/360 still
      // compare as close.
      double diff = std::fabs(std::remainder(cols.phi_heavy[r] - phi, 360.0));
      EXPECT_LT(diff, 0.1) << r;
    }
    // The same call marks the current phase missing (−999) and its figure of merit 0.
    EXPECT_EQ(cols.phase[r], -999.0f);
    EXPECT_EQ(cols.fom[r], 0.0f);
  }
}

TEST(HeavyAtomStructureFactors, NoSitesGiveZeroAmplitudeAndPhase) {
  OwnedColumns cols(2, 2);
  cols.h = {1, 2};
  std::vector<float> none;
  // With n = 0 there is no scatterer to sum, and the amplitude and phase both come out 0.
  torqae::heavy_atom_structure_factors(torqae::heavy_atom_columns(cols.view()), none, none, none, none, 0);
  EXPECT_EQ(cols.f_heavy[0], 0.0f);
  EXPECT_EQ(cols.phi_heavy[1], 0.0f);
}

TEST(OverallCc, LineAndWarning) {
  for (float cc : {45.234f, 0.0f}) {
    std::ostringstream console;
    torqae::report_overall_cc(torqa::Printer{&console, nullptr}, cc);
    // Two decimals are printed. A CC of 0.00 % is followed by the warning and a blank line.
    std::string expected = cc > 0 ? " Overall CC between Eobs (from delF) and Ecalc (from heavy atoms) = 45.23%\n\n"
                                  : " Overall CC between Eobs (from delF) and Ecalc (from heavy atoms) =  0.00%\n\n"
                                    "          ** Heavy atom solution almost certainly wrong! **\n\n";
    EXPECT_EQ(console.str(), expected);
  }
}

TEST(StartingPhases, FromFaAndAlpha) {
  OwnedColumns cols(5, 5);
  // Weak E(heavy atoms), weak E(FA), an acentric, a centric and a general-alpha reflection.
  cols.e_calc = {0.19f, 1.0f, 1.0f, 1.0f, 2.0f};
  cols.e_fa = {1.0f, 0.29f, 1.0f, 1.0f, 1.0f};
  cols.sig_fa = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  cols.phi_heavy = {10.0f, 10.0f, 300.0f, 0.0f, 300.0f};
  cols.alpha = {90.0f, 90.0f, 90.0f, 180.0f, 90.0f};
  cols.centric_phase = {-99.0f, -99.0f, -99.0f, 0.0f, -99.0f};
  auto profile = flat_profile(0.64f);  // D = 0.9, Q = 0.9/0.19
  // With −1 as the third argument, reflections 0 and 1 get phase −999 and weight 0. Reflection 2
  // gets phi_heavy + alpha = 300 + 90 = 390, reduced to 30. The centric reflection 3 gets 0 + 180
  // = 180 and the centric weight.
  torqae::starting_phases_from_fa(torqae::fa_phase_columns(cols.view()), profile, -1);
  EXPECT_EQ(cols.phase[0], -999.0f);
  EXPECT_EQ(cols.fom[0], 0.0f);
  EXPECT_EQ(cols.phase[1], -999.0f);
  float q = 0.9f / 0.19f;
  EXPECT_FLOAT_EQ(cols.phase[2], 30.0f);
  EXPECT_NEAR(cols.fom[2], torqae::acentric_weight(q), 1e-5f);
  EXPECT_FLOAT_EQ(cols.phase[3], 180.0f);
  EXPECT_NEAR(cols.fom[3], torqae::centric_weight(q), 1e-5f);
  torqae::starting_phases_from_fa(torqae::fa_phase_columns(cols.view()), profile, 1);
  // With 1 as the third argument, the fifth reflection (e_calc 2) expects acentric_weight(q × 1.25
  // × 2).
  EXPECT_NEAR(cols.fom[4], torqae::acentric_weight(q * 1.25f * 2.0f), 1e-5f);
  // A sigma on the E scale lowers the weight.
  cols.sig_fa[2] = 1.0f;
  torqae::starting_phases_from_fa(torqae::fa_phase_columns(cols.view()), profile, -1);
  // A sigma of 1 on the E scale divides the weight's argument by √2.
  EXPECT_NEAR(cols.fom[2], torqae::acentric_weight(q / std::sqrt(2.0f)), 1e-5f);
}

TEST(StartingPhases, FaSigmasOnTheEScale) {
  OwnedColumns cols(3, 3);
  cols.fa = {0.00005f, 200.0f, 100.0f};
  cols.sig_fa = {5.0f, 20.0f, -99.0f};
  cols.e_fa = {0.0f, 2.0f, 1.0f};
  // An FA near zero gives −99. Reflection 1 gives 20 × 2 / 200 = 0.2, that is sigma × e_fa / fa. A
  // sigma already at −99 stays −99.
  torqae::scale_fa_sigmas(torqae::fa_sigma_columns(cols.view()));
  EXPECT_EQ(cols.sig_fa[0], -99.0f);
  EXPECT_FLOAT_EQ(cols.sig_fa[1], 0.2f);
  EXPECT_EQ(cols.sig_fa[2], -99.0f);
}

TEST(IncludeHeavyAtoms, WithoutCurrentPhasesTheHeavyAtomPhaseStands) {
  OwnedColumns cols(2, 2);
  cols.e_native = {1.5f, 0.0f};
  cols.e_calc = {1.5f, 0.0f};
  cols.phi_heavy = {123.0f, 45.0f};
  cols.centric_phase = {-99.0f, -99.0f};
  // Reflection 0 keeps its heavy-atom phase of 123 and gets a weight above 0.5, and map_a takes
  // the same value as fom.
  torqae::include_heavy_atoms(torqae::heavy_atom_phase_columns(cols.view()), flat_profile(0.5f));
  EXPECT_NEAR(cols.phase[0], 123.0f, 1e-3f);
  EXPECT_GT(cols.fom[0], 0.5f);
  EXPECT_FLOAT_EQ(cols.map_a[0], cols.fom[0]);
  // No weight at all: the phase is set to 0, not left missing.
  EXPECT_EQ(cols.fom[1], 0.0f);
  EXPECT_EQ(cols.phase[1], 0.0f);
}

TEST(CifWeights, MeanWeightCapOnlyWhenAsked) {
  for (bool cap : {false, true}) {
    for (float ec : {1.5f, 0.05f}) {
      OwnedColumns cols(4, 4);
      cols.e_native = {1.5f, 1.5f, 1.5f, 1.5f};
      cols.centric_phase = {-99.0f, -99.0f, -99.0f, 0.0f};
      std::vector<float> e_cif(4, ec);
      // The weight argument is x = 2 × e_native × e_cif × √0.5 / 0.5, which is about 6.36 for
      // e_cif 1.5 and 0.21 for e_cif 0.05. The three acentric reflections use x, and the centric
      // one uses 2x.
      torqae::cif_phase_weights(torqae::cif_weight_columns(cols.view()), e_cif, flat_profile(0.5f), cap);
      float mean = 0;
      for (float w : cols.fom) mean += w / 4;
      float x = 2.0f * 1.5f * ec * std::sqrt(0.5f) / 0.5f;
      float uncapped = (3 * torqae::acentric_weight(x) + torqae::centric_weight(2 * x)) / 4;
      // The cap is applied only when it is asked for and the uncapped mean is at least 0.3. The
      // mean then comes out exactly 0.3; otherwise it is the uncapped mean.
      if (cap && uncapped >= 0.3f) {
        EXPECT_NEAR(mean, 0.3f, 1e-5f);
      } else {
        EXPECT_NEAR(mean, uncapped, 1e-5f);
      }
    }
  }
}

TEST(CifWeights, PerfectCorrelationGivesFiniteWeights) {
  OwnedColumns cols(1, 1);
  cols.e_native = {1.0f};
  std::vector<float> e_cif{1.0f};
  // Equal E values with a profile value of 1 must still give a finite weight no larger than 1.
  torqae::cif_phase_weights(torqae::cif_weight_columns(cols.view()), e_cif, flat_profile(1.0f), false);
  EXPECT_TRUE(std::isfinite(cols.fom[0]));
  EXPECT_LE(cols.fom[0], 1.0f);
}

}  // namespace
