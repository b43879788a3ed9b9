// Column views: a view writes only the columns it says it writes, and the operator view reads the operators as stored.
#include "torqad/core/solver_columns.hpp"
#include "torqad/trial/structure_factors.hpp"

#include <gtest/gtest.h>

#include <array>

namespace torqad {
namespace {

template <typename Pointer>
concept WritesThrough = requires(Pointer p) { *p = *p; };

// Kernels that only read atoms, indices, triplets or operators cannot write them.
static_assert(!WritesThrough<decltype(AtomSites::x)>);
static_assert(!WritesThrough<decltype(AtomSites::w)>);
static_assert(!WritesThrough<decltype(AtomSites::factor)>);
static_assert(!WritesThrough<decltype(MillerColumns::h)>);
static_assert(!WritesThrough<decltype(TripletLists::code)>);
static_assert(!WritesThrough<decltype(CoordinateOperators::operators)>);
// The structure factors write A and B but only read which reflections are selected.
static_assert(!WritesThrough<decltype(CalculatedFactors::chain)>);
static_assert(WritesThrough<decltype(CalculatedFactors::a)>);
static_assert(WritesThrough<decltype(CalculatedFactors::b)>);
// The expansion writes its entries but only reads sqrt(epsilon) of the unique reflections.
static_assert(!WritesThrough<decltype(ExpandedReflections::root_epsilon)>);
static_assert(WritesThrough<decltype(ExpandedReflections::unique_number)>);
static_assert(WritesThrough<decltype(TripletStore::code)>);

TEST(SymmetryOperators, CountAndImagesOfTheOperatorList) {
  torqa::OperatorList list;
  EXPECT_EQ(coordinate_operators(list).count, 1);
  // A 3-fold screw along c: (-y, x - y, z + 1/3).
  list.operators.push_back({{0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 1.0f / 3}});
  const CoordinateOperators ops = coordinate_operators(list);
  ASSERT_EQ(ops.count, 2);
  float x, y, z;
  ops.apply(0, 0.1f, 0.2f, 0.3f, x, y, z);
  EXPECT_EQ(x, 0.1f);
  EXPECT_EQ(y, 0.2f);
  EXPECT_EQ(z, 0.3f);
  ops.apply(1, 0.1f, 0.2f, 0.3f, x, y, z);
  EXPECT_FLOAT_EQ(x, -0.2f);
  EXPECT_FLOAT_EQ(y, -0.1f);
  EXPECT_FLOAT_EQ(z, 0.3f + 1.0f / 3);
}

}  // namespace
}  // namespace torqad
