// Space groups - the table of chiral space-group symbols and the operators built from their generators.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/operator_list.hpp"
#include "common/symmetry_operator.hpp"

namespace torqac {

constexpr int kSpaceGroupRecordCount = 81;
// Room the closure needs: 24 operators and one product that is discarded.
constexpr int kMaxOperators = 25;

// One record of the table: the compressed symbol (every 21 written 7, 22 written 8 and 32
// written 9; H for a rhombohedral group on hexagonal axes) and the generator code.
struct SpaceGroupRecord {
  std::string_view symbol;
  std::string_view generators;
};

extern const std::array<SpaceGroupRecord, kSpaceGroupRecordCount> kSpaceGroupTable;

// Turns a space-group symbol into the LATT code and the operators of the group.
// `symbol` holds the typed symbol on entry (blanks anywhere) and the normalised, compressed
// symbol on return. Only beta and gamma of `cell` are used (degrees), to tell hexagonal from
// rhombohedral axes. Returns false when the symbol is not in the table; `group` is then left
// as it was.
bool space_group_operators(std::string& symbol, const std::array<float, 6>& cell, torqa::OperatorList& group);

// The operators of one generator code, identity first (used by the lookup and by tests).
std::vector<torqa::SymmetryOperator> operators_from_generators(std::string_view code);

}  // namespace torqac
