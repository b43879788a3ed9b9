// The experiment of a torqac run: which combinations of data sets form which experiment, what
// each answers the passes, and the combinations refused at set-up.
#include "torqac/experiment.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/program_error.hpp"
#include "torqac/instructions.hpp"
#include "torqac_test_helpers.hpp"

namespace torqac {
namespace {

// Bit of the native data set within a data-set mask; it is the only mask that RIP or RIPAS accepts
// below.
constexpr int kNatBit = data_set_bit(kNat);

// Each case forms an experiment from the mask of data-set lines given and a RIP mode (1 for RIP,
// -1 for RIPAS, 0 for neither), then checks every answer the passes ask of it.
TEST(Experiment, AcceptedCombinationsAndTheirAnswers) {
  struct Case {
    const char* name;
    int given;  // data-set lines given
    int rip_mode;
    ExperimentKind kind;
    // This can differ from the mask given: RIP with the native line alone reads kMaskSir, because
    // its 'after' data is read in the SIR pass.
    int data_sets;  // data sets the passes read
    bool native;
    int derivative;
    bool combines;
    bool radiation_damage;
    bool rereads_native;  // in the HREM pass
    const char* sir_keyword;
    const char* infl_keyword;
  };
  // Two wavelengths without native data still form MAD.
  const int peak_infl = data_set_bit(kPeak) | data_set_bit(kInfl);
  const int lrem_peak = data_set_bit(kLrem) | data_set_bit(kPeak);
  const Case cases[] = {
      {"SAD", kMaskSadAlone, 0, ExperimentKind::kSad, kMaskSadAlone, false, 0, false, false, false, "SIR", "INFL"},
      {"SAD", kMaskSadNat, 0, ExperimentKind::kSad, kMaskSadNat, true, 0, false, false, false, "SIR", "INFL"},
      {"SIR", kMaskSir, 0, ExperimentKind::kSir, kMaskSir, true, kSir, false, false, false, "SIR", "INFL"},
      {"SIRAS", kMaskSiras, 0, ExperimentKind::kSiras, kMaskSiras, true, kSira, false, false, false, "SIR", "INFL"},
      {"MAD", peak_infl, 0, ExperimentKind::kMad, peak_infl, false, 0, true, false, false, "SIR", "INFL"},
      {"MAD", kNatBit | lrem_peak, 0, ExperimentKind::kMad, kNatBit | lrem_peak, true, 0, true, false, false, "SIR",
       "INFL"},
      {"MAD", kMaskMadWavelengths, 0, ExperimentKind::kMad, kMaskMadWavelengths, false, 0, true, false, false, "SIR",
       "INFL"},
      // RIP reads its 'after' data in the SIR pass; RIPAS the native data again as HREM and
      // its 'after' data as INFL.
      {"RIP", kNatBit, 1, ExperimentKind::kRip, kMaskSir, true, kSir, false, true, false, "RIP", "INFL"},
      {"RIPAS", kNatBit, -1, ExperimentKind::kRipas, kMaskRipas, true, 0, true, true, true, "SIR", "RIPA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from mask " + std::to_string(c.given) + ", RIP mode " + std::to_string(c.rip_mode));
    // An empty optional means the combination is refused, so the value is asserted before any
    // member is read.
    const std::optional<Experiment> e = form_experiment(c.given, c.rip_mode);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->name(), c.name);
    EXPECT_EQ(e->data_sets, c.data_sets);
    // Checks reads(k) against each data-set bit from 1 to kDataSetCount, so reads and data_sets
    // can never disagree.
    for (int k = 1; k <= kDataSetCount; ++k) EXPECT_EQ(e->reads(k), (c.data_sets & data_set_bit(k)) != 0) << k;
    EXPECT_EQ(e->has_native(), c.native);
    EXPECT_EQ(e->derivative(), c.derivative);
    EXPECT_EQ(e->has_derivative(), c.derivative != 0);
    EXPECT_EQ(e->combines_data_sets(), c.combines);
    EXPECT_EQ(e->is_radiation_damage(), c.radiation_damage);
    EXPECT_EQ(e->rereads_native(kHrem), c.rereads_native);
    // No experiment rereads the native data in the NAT pass; only the HREM pass may, and only for
    // RIPAS.
    EXPECT_FALSE(e->rereads_native(kNat));
    EXPECT_EQ(e->keyword_of(kNat), "NAT");
    EXPECT_EQ(e->keyword_of(kSir), c.sir_keyword);
    EXPECT_EQ(e->keyword_of(kInfl), c.infl_keyword);
  }
}

// Every mask, with and without RIP or RIPA: SAD, SIR and SIRAS with their exact data sets,
// MAD from two or more wavelengths with PEAK or INFL among them (NAT allowed), radiation
// damage with the native data alone.
TEST(Experiment, EveryMaskFormsItsExperimentOrNone) {
  // The masks forming an experiment without RIP. Each MAD mask from 80 up comes in a pair
  // differing only in the lowest bit, e.g. 80 and 81.
  const std::set<int> accepted = {2,   3,   5,   9,   80,  81,  96,  97,  112, 113, 144, 145,
                                  160, 161, 176, 177, 192, 193, 208, 209, 224, 225, 240, 241};
  // Covers every combination of the low eight bits.
  for (int mask = 0; mask < 256; ++mask) {
    const std::optional<Experiment> plain = form_experiment(mask, 0);
    ASSERT_EQ(plain.has_value(), accepted.count(mask) == 1) << "mask " << mask;
    if (plain) {
      // The kind follows from the mask alone: up to 3 is SAD, 5 is SIR, 9 is SIRAS, and any other
      // accepted mask, e.g. 144, is MAD.
      const ExperimentKind expected = mask <= 3    ? ExperimentKind::kSad
                                      : mask == 5  ? ExperimentKind::kSir
                                      : mask == 9  ? ExperimentKind::kSiras
                                                   : ExperimentKind::kMad;
      EXPECT_EQ(plain->kind, expected) << "mask " << mask;
      // Without RIP the experiment reads exactly the data sets given.
      EXPECT_EQ(plain->data_sets, mask);
    }
    // With RIP or RIPA, any mask other than the native bit alone is refused.
    EXPECT_EQ(form_experiment(mask, 1).has_value(), mask == kNatBit) << "RIP mask " << mask;
    EXPECT_EQ(form_experiment(mask, -1).has_value(), mask == kNatBit) << "RIPAS mask " << mask;
  }
}

TEST(Experiment, CombinationsRefusedAtSetUp) {
  const std::vector<std::vector<std::string>> refused = {
      {"LREM a.sca", "HREM b.sca"},
      {"NAT n.sca", "LREM a.sca", "HREM b.sca"},
      {"PEAK a.sca"},
      {"NAT n.sca", "INFL a.sca"},
      {"SIR a.sca"},
      {"SIRA a.sca"},
      {"NAT n.sca", "SAD a.sca", "SIR b.sca"},
      {"SAD a.sca", "PEAK b.sca", "INFL c.sca"},
      {"NAT a.sca", "RIP b.sca", "SAD c.sca"},
      {"RIP b.sca"},
      {"NAT a.sca", "RIPA b.sca", "PEAK c.sca"},
      {},
  };
  for (const auto& data_lines : refused) {
    std::ostringstream out;
    const torqa::Clock clock = testing::test_clock();
    TorqacRun run(out, clock);
    std::string joined;
    // Cell and space group are read first, so set-up can fail only on the data combination.
    for (const std::string& line : std::vector<std::string>{"CELL 50 60 70 90 90 90", "SPAG P21"}) {
      read_instruction_line(run, line);
    }
    for (const std::string& line : data_lines) {
      read_instruction_line(run, line);
      // The joined lines identify the failing case in the expectation's message.
      joined += line + " / ";
    }
    // Stays empty if set_up_run does not throw, so that case fails the comparison below. The empty
    // list checks that giving no data lines is refused too.
    std::string message;
    try {
      set_up_run(run);
    } catch (const torqa::ProgramError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, " ** Forbidden input data combination **") << joined;
  }
}

}  // namespace
}  // namespace torqac
