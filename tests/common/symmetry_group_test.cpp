// Whether a list of symmetry operators, as a file writes them, forms a group.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/operator_text.hpp"
#include "common/symmetry_operator.hpp"

namespace torqa {
namespace {

// The operators as the phasing program reads a CIF operator list: decimals near 24ths made
// them, translations brought into the cell, and each decimal's margin kept.
std::vector<WrittenOperator> operators_of(const std::vector<std::string>& texts) {
  std::vector<WrittenOperator> ops;
  for (const std::string& text : texts) ops.push_back(read_symmetry_operator(text, kPhasingCifRules).written());
  return ops;
}

struct GroupCase {
  std::string name;
  std::vector<std::string> operators;
  bool group;
};

TEST(OperatorsFormGroup, RotationsWithTranslations) {
  const std::vector<GroupCase> cases = {
      {"P1", {"x,y,z"}, true},
      {"P21", {"x,y,z", "-x,y+1/2,-z"}, true},
      {"C2 with its centred copies", {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z"}, true},
      {"C2 without a centred copy", {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z"}, false},
      {"P212121", {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, true},
      {"P212121 with a screw mistyped", {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z+1/4"}, false},
      {"P61", {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6", "x-y,x,z+1/6"}, true},
      {"P61 written with decimals of four places",
       {"x,y,z", "-y,x-y,z+0.3333", "-x+y,-x,z+0.6667", "-x,-y,z+0.5", "y,-x+y,z+0.8333", "x-y,x,z+0.1667"},
       true},
      {"P61 written with decimals of two places",
       {"x,y,z", "-y,x-y,z+0.33", "-x+y,-x,z+0.67", "-x,-y,z+0.5", "y,-x+y,z+0.83", "x-y,x,z+0.17"},
       true},
      {"five of P61's six", {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+5/6"}, false},
      {"P61 with its six-fold written as P65's", {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2", "y,-x+y,z+1/6", "x-y,x,z+5/6"}, false},
      {"P222 with an operator twice", {"x,y,z", "-x,-y,z", "-x,y,-z", "-x,y,-z", "x,-y,-z"}, true},
      {"three of P222's four", {"x,y,z", "-x,-y,z", "-x,y,-z"}, false},
      {"whole-cell translations", {"x,y,z", "-x+1,y,-z-1"}, true},
      {"no identity", {"-x,y,-z"}, false},
      {"R3 in hexagonal axes",
       {"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x+2/3,y+1/3,z+1/3", "-y+2/3,x-y+1/3,z+1/3", "-x+y+2/3,-x+1/3,z+1/3",
        "x+1/3,y+2/3,z+2/3", "-y+1/3,x-y+2/3,z+2/3", "-x+y+1/3,-x+2/3,z+2/3"},
       true},
  };
  for (const GroupCase& c : cases) {
    EXPECT_EQ(operators_form_group(operators_of(c.operators), OperatorIdentity::rotation_and_translation), c.group)
        << c.name;
  }
}

// A decimal is exact only to half a unit of its last place (a decimal made a 24th keeps also the
// distance it was moved), and that margin is carried through the product: a list whose products
// miss a listed translation by more is no group, however near.
TEST(OperatorsFormGroup, TranslationsAgreeToThePlacesWritten) {
  const std::vector<GroupCase> cases = {
      {"P1211 with a screw of 0.506", {"x,y,z", "-x,y+0.506,-z"}, false},
      {"P1211 with a screw of 0.51", {"x,y,z", "-x,y+0.51,-z"}, false},
      {"P1211 with a screw of 0.494", {"x,y,z", "-x,y+0.494,-z"}, false},
      {"P1211 with a screw of 0.504, made 1/2", {"x,y,z", "-x,y+0.504,-z"}, true},
      {"P1211 with a screw of 0.5000", {"x,y,z", "-x,y+0.5000,-z"}, true},
      {"P212121 with -x+0.506",
       {"x,y,z", "-x+0.506,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"},
       false},
      {"P212121 with -x+0.520",
       {"x,y,z", "-x+0.520,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"},
       false},
      {"P31 with z+0.339 and z+0.678", {"x,y,z", "-y,x-y,z+0.339", "-x+y,-x,z+0.678"}, false},
      {"P31 with z+0.33 and z+0.67", {"x,y,z", "-y,x-y,z+0.33", "-x+y,-x,z+0.67"}, true},
      {"P1211 with 0.51 beside 1/2", {"x,y,z", "-x,y+1/2,-z", "-x,y+0.51,-z"}, false},
      // Moved by an origin shift of (0.1234, 0.3, 0.4321): no translation a 24th.
      {"P212121 moved, two places",
       {"x,y,z", "-x+0.75,-y+0.60,z+0.50", "-x+0.25,y+0.50,-z+0.36", "x+0.50,-y+0.10,-z+0.86"},
       true},
      {"P212121 moved, four places",
       {"x,y,z", "-x+0.7468,-y+0.6000,z+0.5000", "-x+0.2468,y+0.5000,-z+0.3642", "x+0.5000,-y+0.1000,-z+0.8642"},
       true},
      // P31 moved by (0.1234, 0.3, 0): 0.42 lies within 0.005 of 5/12 and is read as it, yet the
      // shift is no 24th; the distance it was moved stays in its margin.
      {"P31 moved, two places", {"x,y,z", "-y+0.42,x-y+0.48,z+1/3", "-x+y+0.95,-x+0.42,z+2/3"}, true},
      {"P31 moved, three places", {"x,y,z", "-y+0.423,x-y+0.477,z+1/3", "-x+y+0.947,-x+0.423,z+2/3"}, true},
  };
  for (const GroupCase& c : cases) {
    EXPECT_EQ(operators_form_group(operators_of(c.operators), OperatorIdentity::rotation_and_translation), c.group)
        << c.name;
  }
}

// A decimal of one place or none is exact at its value: half a unit of such a place (0.05 for .5,
// 0.5 for 1.) would let an operator stand for another of its group.
TEST(OperatorsFormGroup, DecimalsOfOnePlaceOrNoneAreExact) {
  const std::vector<std::string> p61_but_twofold = {"x,y,z", "-y,x-y,z+1/3", "-x+y,-x,z+2/3", "y,-x+y,z+5/6",
                                                    "x-y,x,z+1/6"};
  const auto p61_with = [&](const std::string& twofold) {
    std::vector<std::string> list = p61_but_twofold;
    list.push_back(twofold);
    return list;
  };
  const std::vector<GroupCase> cases = {
      {"P61 with its twofold as z+.5", p61_with("-x,-y,z+.5"), true},
      {"P61 with its twofold as z+0.5", p61_with("-x,-y,z+0.5"), true},
      {"P61 with its twofold as z-.5", p61_with("-x,-y,z-.5"), true},
      {"P61 with its twofold as z+1.", p61_with("-x,-y,z+1."), false},
      {"P61 with its twofold as z+0.", p61_with("-x,-y,z+0."), false},
      {"P61 with its twofold as z+0.4", p61_with("-x,-y,z+0.4"), false},
      {"z+0.54 beside z+.5", {"x,y,z", "-x,-y,z+.5", "-x,-y,z+0.54"}, false},
      {"z+0.53 beside z+0.5", {"x,y,z", "-x,-y,z+0.5", "-x,-y,z+0.53"}, false},
      {"x,y,z+0. and the centring x,y,z+1/2", {"x,y,z+0.", "x,y,z+1/2"}, true},
      {"x,y,z+0. and x,y,z+.5 alone", {"x,y,z+0.", "x,y,z+.5"}, true},
      {"C2 with -x+0.,y+1.,-z", {"x,y,z", "-x+0.,y+1.,-z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z"}, true},
      {"C2 with -x+0.,y+1.,-z and no centred twofold", {"x,y,z", "-x+0.,y+1.,-z", "x+1/2,y+1/2,z"}, false},
      {"P1211 with the screw as 1.5", {"x,y,z", "-x,y+1.5,-z"}, true},
      {"P1211 with the screw as 0.3", {"x,y,z", "-x,y+0.3,-z"}, false},
  };
  for (const GroupCase& c : cases) {
    EXPECT_EQ(operators_form_group(operators_of(c.operators), OperatorIdentity::rotation_and_translation), c.group)
        << c.name;
  }
}

TEST(OperatorsFormGroup, RotationsUpToSign) {
  const std::vector<GroupCase> cases = {
      {"P2", {"x,y,z", "-x,y,-z"}, true},
      {"P2/m kept as its rotations", {"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"}, true},
      {"the mirror alone", {"x,y,z", "x,-y,z"}, true},
      {"three of P222's four", {"x,y,z", "-x,-y,z", "-x,y,-z"}, false},
      {"three of P222's four with the fourth's inversion image", {"x,y,z", "-x,-y,z", "-x,y,-z", "-x,y,z"}, true},
      {"a four-fold alone", {"x,y,z", "-y,x,z"}, false},
      {"P4", {"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, true},
  };
  for (const GroupCase& c : cases) {
    EXPECT_EQ(operators_form_group(operators_of(c.operators), OperatorIdentity::rotation_up_to_sign), c.group)
        << c.name;
  }
}

// A list in the order of a group's table: the identity first, the others in the list's order,
// each once (translations compared modulo whole cells).
TEST(InGroupOrder, IdentityFirstEachOperatorOnce) {
  const struct {
    std::string name;
    std::vector<std::string> listed;
    std::vector<std::string> ordered;
  } cases[] = {
      {"already in order", {"x,y,z", "-x,y+1/2,-z"}, {"x,y,z", "-x,y+1/2,-z"}},
      {"the identity last", {"-x,-y,z", "-x,y,-z", "x,y,z", "x,-y,-z"}, {"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}},
      {"the identity twice", {"x,y,z", "-x,y,-z", "x,y,z"}, {"x,y,z", "-x,y,-z"}},
      {"an operator twice, once with whole cells", {"x,y,z", "-x,y,-z", "-x+1,y,-z-1"}, {"x,y,z", "-x,y,-z"}},
      {"a centring copy ahead of the identity",
       {"x+1/2,y+1/2,z", "x,y,z", "-x,y,-z"},
       {"x,y,z", "x+1/2,y+1/2,z", "-x,y,-z"}},
      {"no identity: the list as it stands", {"-x,y,-z", "x,-y,z"}, {"-x,y,-z", "x,-y,z"}},
      {"a decimal copy of a fraction", {"x,y,z", "-x,y+1/2,-z", "-x,y+0.5,-z"}, {"x,y,z", "-x,y+1/2,-z"}},
      {"0.51 is no copy of 1/2", {"x,y,z", "-x,y+1/2,-z", "-x,y+0.51,-z"}, {"x,y,z", "-x,y+1/2,-z", "-x,y+0.51,-z"}},
      {"0.51 is a copy of 0.50, their margins touching",
       {"x,y,z", "-x,y+0.50,-z", "-x,y+0.51,-z"},
       {"x,y,z", "-x,y+1/2,-z"}},
      {".5 is a copy of 1/2", {"x,y,z", "-x,y+1/2,-z", "-x,y+.5,-z"}, {"x,y,z", "-x,y+1/2,-z"}},
      {"0.54 is no copy of .5", {"x,y,z", "-x,-y,z+.5", "-x,-y,z+0.54"}, {"x,y,z", "-x,-y,z+1/2", "-x,-y,z+13/24"}},
      {"z+0. is the identity, z+1/2 no copy of it",
       {"x,y,z+1/2", "x,y,z+0.", "-x,y,-z"},
       {"x,y,z", "x,y,z+1/2", "-x,y,-z"}},
      {"y+1. is no copy of y+1/2", {"x,y,z", "-x,y+1/2,-z", "-x,y+1.,-z"}, {"x,y,z", "-x,y+1/2,-z", "-x,y,-z"}},
  };
  for (const auto& c : cases) {
    const std::vector<SymmetryOperator> got = in_group_order(operators_of(c.listed));
    const std::vector<WrittenOperator> expected = operators_of(c.ordered);
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rotation, expected[i].op.rotation) << c.name << ", operator " << i;
      EXPECT_EQ(got[i].translation, expected[i].op.translation) << c.name << ", operator " << i;
    }
  }
}

}  // namespace
}  // namespace torqa
