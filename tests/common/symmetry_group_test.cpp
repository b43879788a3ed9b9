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

std::vector<SymmetryOperator> operators_of(const std::vector<std::string>& texts) {
  std::vector<SymmetryOperator> ops;
  for (const std::string& text : texts) ops.push_back(read_symmetry_operator(text).op);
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
  };
  for (const auto& c : cases) {
    const std::vector<SymmetryOperator> got = in_group_order(operators_of(c.listed));
    const std::vector<SymmetryOperator> expected = operators_of(c.ordered);
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rotation, expected[i].rotation) << c.name << ", operator " << i;
      for (std::size_t j = 0; j < 3; ++j) {
        const float d = got[i].translation[j] - expected[i].translation[j];
        EXPECT_EQ(d, std::nearbyint(d)) << c.name << ", operator " << i;
      }
    }
  }
}

}  // namespace
}  // namespace torqa
