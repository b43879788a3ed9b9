// Peak and fragment report: the two lines and the contact analysis behind the fragments.
#include "torqad/fatal_message.hpp"
#include "torqad/plop/peak_report.hpp"
#include "torqad/plop/plop_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace torqad {
namespace {

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(PeaksLine, HeightsRelativeToTheFirstPeakWithRejectedOnesNegative) {
  testing::PlopFixture f;
  f.add_atom(testing::kSelenium, 0, 0, 0, 50.0f);  // fixed atom, not shown
  f.add_atom(testing::kSelenium, 0, 0, 0, 12.0f);
  f.add_atom(testing::kSelenium, 0, 0, 0, 9.0f);
  f.add_atom(-testing::kSelenium, 0, 0, 0, 6.0f);
  f.add_atom(testing::kSelenium, 0, 0, 0, 3.0f);
  const std::string line = peaks_line(f.s().atoms, 1, 5);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(trimmed(line), " Peaks: 99 74 -49 24");
}

TEST(PeaksLine, EdgeCases) {
  testing::PlopFixture f;
  for (int i = 0; i < 40; ++i) f.add_atom(testing::kSelenium, 0, 0, 0, 1.0f - 0.01f * static_cast<float>(i));
  const std::string full = trimmed(peaks_line(f.s().atoms, 0, 40));
  EXPECT_EQ(full.size(), 76u) << full;  // 23 numbers of two digits; the 24th would end in column 79
  EXPECT_EQ(full.substr(full.size() - 3), " 77");

  EXPECT_EQ(trimmed(peaks_line(f.s().atoms, 40, 40)), " Peaks:");

  testing::PlopFixture zero;
  zero.add_atom(testing::kSelenium, 0, 0, 0, 0.0f);
  zero.add_atom(-testing::kSelenium, 0, 0, 0, 0.0f);
  EXPECT_EQ(trimmed(peaks_line(zero.s().atoms, 0, 2)), " Peaks: 0 0");
}

TEST(FragmentsLine, SizesLargestFirstAndAsManyAsFit) {
  std::vector<std::int32_t> size = {0, 3, 1, 3, 2};
  EXPECT_EQ(trimmed(fragments_line(size.data(), 4)), " Fragments: 3 3 2 1");
  for (std::int32_t s : size) EXPECT_EQ(s, 0);

  std::vector<std::int32_t> many(41, 1);
  const std::string line = trimmed(fragments_line(many.data(), 40));
  EXPECT_EQ(line.size(), 77u);  // 33 numbers end in column 77; the 34th would reach column 79
  EXPECT_EQ(trimmed(fragments_line(std::vector<std::int32_t>(3, 0).data(), 2)), " Fragments:");
}

TEST(ReportNumber, FourColumnFieldWithoutLeadingBlanks) {
  EXPECT_EQ(report_number(7), "7");
  EXPECT_EQ(report_number(-49), "-49");
  EXPECT_EQ(report_number(9999), "9999");
  EXPECT_EQ(report_number(10000), "****");
  EXPECT_EQ(report_number(-1000), "****");
}

// Labels and sizes of the contact analysis for atoms placed in a cell and space group.
struct Contacts {
  std::vector<std::int32_t> label, size;
};
Contacts contacts_of(testing::PlopFixture& f, std::int64_t ld = 1000) {
  Contacts c;
  const std::int32_t n = f.s().run.n_atoms;
  c.label.assign(static_cast<size_t>(n) + 1, -7);
  c.size.assign(static_cast<size_t>(n) + 1, -7);
  label_fragments(f.s().atoms, n, f.s().site_images, ld, c.label.data(), c.size.data());
  return c;
}

TEST(LabelFragments, SeleniumPairTouchesWithinTheSumOfItsRadii) {
  struct Case {
    float distance;
    int fragments;
  };
  for (const Case& k : {Case{2.5f, 1}, Case{3.0f, 2}}) {
    testing::PlopFixture f;
    f.set_cell(20, 20, 20, 90, 90, 90);
    f.set_space_group(-1, {});
    f.add_atom(testing::kSelenium, 0.5f, 0.5f, 0.5f);
    f.add_atom(testing::kSelenium, 0.5f + k.distance / 20.0f, 0.5f, 0.5f);
    const Contacts c = contacts_of(f);
    EXPECT_EQ(c.label[1], 1);
    EXPECT_EQ(c.label[2], k.fragments == 1 ? 1 : 2) << k.distance;
    std::vector<std::int32_t> size = c.size;
    EXPECT_EQ(trimmed(fragments_line(size.data(), 2)), k.fragments == 1 ? " Fragments: 2" : " Fragments: 1 1");
  }
}

TEST(LabelFragments, ContactsAcrossTheCellEdgeAndThroughSymmetry) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 30, 90, 90, 90);
  f.set_space_group(-1, {"-x,y,-z"});  // P2
  f.add_atom(testing::kSelenium, 0.01f, 0.30f, 0.30f);
  f.add_atom(testing::kSelenium, 0.99f, 0.31f, 0.30f);   // 0.4 A away across x = 0
  f.add_atom(testing::kSelenium, 0.40f, 0.10f, 0.60f);
  f.add_atom(testing::kSelenium, 0.61f, 0.10f, 0.40f);   // 0.2 A from the 2-fold image of atom 3
  f.add_atom(testing::kSelenium, 0.025f, 0.75f, 0.00f);  // 1.0 A from its own 2-fold image only
  f.add_atom(-testing::kSelenium, 0.40f, 0.10f, 0.61f);  // rejected: no part in any contact
  const Contacts c = contacts_of(f);
  EXPECT_EQ((std::vector<std::int32_t>(c.label.begin() + 1, c.label.end())),
            (std::vector<std::int32_t>{1, 1, 3, 3, 5, 0}));
  EXPECT_EQ((std::vector<std::int32_t>(c.size.begin() + 1, c.size.end())),
            (std::vector<std::int32_t>{2, 0, 2, 0, 1, 0}));
}

// Contacts through the lattice's centring, the inversion and a screw axis combined with the
// centring; every image within reach counts as one stored pair.
TEST(LabelFragments, ContactsThroughEveryImageOfTheGroupEachCounted) {
  struct Case {
    const char* group;
    int latt;
    std::vector<std::string> symm;
    std::array<float, 3> first, second;
    std::int32_t second_label;
    std::int64_t pairs;
  };
  const std::array<float, 3> a{0.10f, 0.30f, 0.30f};
  const Case cases[] = {
      {"P1", -1, {}, a, {0.11f, 0.30f, 0.30f}, 1, 1},
      {"P1", -1, {}, a, {0.61f, 0.80f, 0.30f}, 2, 0},
      {"C1", -7, {}, a, {0.61f, 0.80f, 0.30f}, 1, 1},       // through the centring
      {"P-1", 1, {}, a, {0.89f, 0.70f, 0.70f}, 1, 1},       // through the inversion
      {"P2(1)", -1, {"-x,y+1/2,-z"}, a, {0.89f, 0.80f, 0.70f}, 1, 1},
      {"C222(1)", -7, {"-x,-y,z+1/2", "-x,y,-z+1/2", "x,-y,-z"}, a, {0.39f, 0.20f, 0.80f}, 1, 1},
      // 1 A from the inversion centre's other side too: two contacts.
      {"P-1", 1, {}, {0.50f, 0.50f, 0.50f}, {0.55f, 0.50f, 0.50f}, 1, 2},
  };
  for (const Case& k : cases) {
    testing::PlopFixture f;
    f.set_cell(20, 20, 30, 90, 100, 90);
    f.set_space_group(k.latt, k.symm);
    f.add_atom(testing::kSelenium, k.first[0], k.first[1], k.first[2]);
    f.add_atom(testing::kSelenium, k.second[0], k.second[1], k.second[2]);
    const Contacts c = contacts_of(f);
    EXPECT_EQ(c.label[2], k.second_label) << k.group << " " << k.second[0];
    if (k.pairs == 0) continue;
    EXPECT_EQ(testing::fatal_message_of([&] { contacts_of(f, 2 * k.pairs); }), "") << k.group;
    EXPECT_NE(testing::fatal_message_of([&] { contacts_of(f, 2 * k.pairs - 1); }), "") << k.group;
  }
}

TEST(LabelFragments, ChainsMergeToTheLowestIndex) {
  testing::PlopFixture f;
  f.set_cell(30, 30, 30, 90, 90, 90);
  f.set_space_group(-1, {});
  // Atoms 1 and 3 are linked only through atom 4, which comes last.
  f.add_atom(testing::kSelenium, 0.10f, 0.5f, 0.5f);
  f.add_atom(testing::kSelenium, 0.70f, 0.5f, 0.5f);
  f.add_atom(testing::kSelenium, 0.26f, 0.5f, 0.5f);
  f.add_atom(testing::kSelenium, 0.18f, 0.5f, 0.5f);
  const Contacts c = contacts_of(f);
  EXPECT_EQ((std::vector<std::int32_t>(c.label.begin() + 1, c.label.end())),
            (std::vector<std::int32_t>{1, 2, 1, 1}));
  EXPECT_EQ(c.size[1], 3);
}

TEST(LabelFragments, PairListBeyondTheReflectionArraysIsFatal) {
  testing::PlopFixture f;
  f.set_cell(20, 20, 20, 90, 90, 90);
  f.set_space_group(-1, {});
  for (int i = 0; i < 4; ++i) f.add_atom(testing::kSelenium, 0.5f + 0.01f * static_cast<float>(i), 0.5f, 0.5f);
  // Six contacts need entries up to 11 of the pair list.
  EXPECT_EQ(testing::fatal_message_of([&] { contacts_of(f, 12); }), "");
  EXPECT_EQ(testing::fatal_message_of([&] { contacts_of(f, 11); }),
            "REFLECTION ARRAYS TOO SMALL - USE -L SWITCH TO INCREASE");
}

}  // namespace
}  // namespace torqad
