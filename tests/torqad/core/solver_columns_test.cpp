// Column views: a view writes only the columns it says it writes, and the structure factors read the group's images as stored.
#include "torqad/core/solver_columns.hpp"
#include "torqad/trial/structure_factors.hpp"

#include <gtest/gtest.h>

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
static_assert(!WritesThrough<decltype(TrialStructure::images)>);
// The structure factors write A and B but only read which reflections are selected.
static_assert(!WritesThrough<decltype(CalculatedFactors::chain)>);
static_assert(WritesThrough<decltype(CalculatedFactors::a)>);
static_assert(WritesThrough<decltype(CalculatedFactors::b)>);
// The expansion writes its entries but only reads sqrt(epsilon) of the unique reflections.
static_assert(!WritesThrough<decltype(ExpandedReflections::root_epsilon)>);
static_assert(WritesThrough<decltype(ExpandedReflections::unique_number)>);
static_assert(WritesThrough<decltype(TripletStore::code)>);

}  // namespace
}  // namespace torqad
