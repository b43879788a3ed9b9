// Reflection arrays: an array number picks only a block of its own kind, and each number its own block.
#include "torqad/core/solver_data.hpp"

#include <gtest/gtest.h>

#include <set>

namespace torqad {
namespace {

template <typename Index>
concept PicksIntegerBlock = requires(ReflectionArrays& r, Index a) { r.ints(a); };
template <typename Index>
concept PicksRealBlock = requires(ReflectionArrays& r, Index a) { r.reals(a); };

// A real array number cannot read the integer block, nor an integer number the real block,
// nor a bare number either.
static_assert(PicksIntegerBlock<decltype(kArrH)>);
static_assert(PicksRealBlock<decltype(kArrF)>);
static_assert(!PicksIntegerBlock<decltype(kArrF)>);
static_assert(!PicksRealBlock<decltype(kArrH)>);
static_assert(!PicksIntegerBlock<int>);
static_assert(!PicksRealBlock<int>);

// The design's numbers stay as they were.
static_assert(array_number(kArrPhase) == 1 && array_number(kArrH) == 3 &&
              array_number(kArrTripletB) == 10);
static_assert(array_number(kArrF) == 11 && array_number(kArrE) == 16 &&
              array_number(kArrSqrtEpsilon) == 21);
static_assert(kIntArrays.size() + kRealArrays.size() == kReflectionArrayCount);

TEST(ReflectionArrays, EveryArrayIsItsOwnBlockOfLdPlusOneElements) {
  constexpr std::int32_t ld = 50;
  ReflectionArrays r;
  ASSERT_TRUE(r.allocate(ld));
  EXPECT_EQ(r.ld(), ld);
  // Writing each array's number into every element of it leaves all of them intact: no two
  // numbers share storage, and element ld is inside each block.
  for (IntArray a : kIntArrays)
    for (std::int32_t i = 0; i <= ld; ++i) r.ints(a)[i] = array_number(a);
  for (RealArray a : kRealArrays)
    for (std::int32_t i = 0; i <= ld; ++i) r.reals(a)[i] = static_cast<float>(array_number(a));
  std::set<const void*> blocks;
  for (IntArray a : kIntArrays) {
    blocks.insert(r.ints(a));
    EXPECT_EQ(r.ints(a)[1], array_number(a));
    EXPECT_EQ(r.ints(a)[ld], array_number(a));
  }
  for (RealArray a : kRealArrays) {
    blocks.insert(r.reals(a));
    EXPECT_EQ(r.reals(a)[1], static_cast<float>(array_number(a)));
    EXPECT_EQ(r.reals(a)[ld], static_cast<float>(array_number(a)));
  }
  EXPECT_EQ(blocks.size(), static_cast<size_t>(kReflectionArrayCount));
}

}  // namespace
}  // namespace torqad
