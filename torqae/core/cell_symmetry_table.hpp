// Cell and symmetry table - torqae's words of cell, metric, lattice, operators, centrings and element factors.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/site_images.hpp"
#include "common/symmetry_operator.hpp"
#include "common/unit_cell.hpp"

namespace torqae {

// Word numbers of the table (numbered from 1).
inline constexpr int kWordWavelength = 1;
inline constexpr int kWordA = 2;             // a, b, c in words 2-4
inline constexpr int kWordAlpha = 5;         // alpha, beta, gamma in words 5-7
inline constexpr int kWordGamma = 7;
inline constexpr int kWordSquaredEdges = 8;  // a^2, b^2, c^2
inline constexpr int kWordDirectCross = 11;  // 2bc cos alpha, 2ac cos beta, 2ab cos gamma
inline constexpr int kWordReciprocalSquares = 14;  // a*^2, b*^2, c*^2
inline constexpr int kWordReciprocalCross = 17;    // 2b*c* cos alpha*, 2a*c* cos beta*, 2a*b* cos gamma*
inline constexpr int kWordLatt = 20;
inline constexpr int kWordFirstOperator = 21;
inline constexpr int kOperatorWords = 12;
inline constexpr int kCentringWords = 3;
inline constexpr int kClearedWords = 32;
// A centring component is stored as t + 99.5.
inline constexpr float kCentringOffset = 99.5f;

// What the header readers hold: enough for every valid space group (a CIF list of an
// F-centred cubic group has 192 operators before its centring copies are removed).
inline constexpr int kMaxOperators = 192;
inline constexpr int kMaxCentrings = 4;
inline constexpr int kMaxElementFactors = 94;
inline constexpr int kTableWords = kWordFirstOperator - 1 + kOperatorWords * kMaxOperators +
                                   kCentringWords * kMaxCentrings + kMaxElementFactors;

// The table and the three word numbers that mark where its lists end.
struct CellSymmetryTable {
  std::array<float, kTableWords + 1> words{};  // words[0] unused
  int last_operator = kWordFirstOperator;       // word where the last operator starts
  int last_centring = kWordFirstOperator + kOperatorWords;  // word where the last centring vector starts
  int last_element_factor = 0;                  // word of the last element factor

  float& word(int n) { return words[static_cast<size_t>(n)]; }
  float word(int n) const { return words[static_cast<size_t>(n)]; }

  int operator_count() const { return (last_operator - kWordFirstOperator) / kOperatorWords + 1; }
  // Operator i (0 = the identity), formed from its words, and its words written from a value.
  torqa::SymmetryOperator symmetry_operator(int i) const;
  void set_symmetry_operator(int i, const torqa::SymmetryOperator& op);
  // First word of the centring vectors.
  int first_centring() const { return last_operator + kOperatorWords; }
  int centring_count() const { return (last_centring - first_centring()) / kCentringWords + 1; }
  // Centring vector i (0 = (0,0,0)), without the stored offset.
  std::array<float, 3> centring(int i) const;
  int first_element_factor() const { return last_centring + kCentringWords; }
  int element_factor_count() const { return last_element_factor - first_element_factor() + 1; }
  // Z of SFAC element j (1-based).
  float element_factor(int j) const { return word(first_element_factor() + j - 1); }

  float latt() const { return word(kWordLatt); }
  // 1/d^2 of the reflection h k l from the reciprocal metric.
  float inverse_d_squared(float h, float k, float l) const { return torqa::inverse_d_squared(unit_cell, h, k, l); }

  // The cell the words 1-19 were filled from.
  torqa::UnitCell unit_cell;
  // The operators the words from 21 hold, identity first, formed once when the header closes
  // their list; every stage reads them here, never from the words. Whoever changes an operator
  // changes its value and its words together.
  std::vector<torqa::SymmetryOperator> operators;
  // The images of a position under the cell, the operators and the centrings, formed with the
  // operators (no inversion: the phasing takes the operators as given).
  torqa::SiteImages site_images;
};

// The operators of the table as values, the identity first, and the centring vectors without
// their stored offset, the zero vector first.
std::vector<torqa::SymmetryOperator> symmetry_operators(const CellSymmetryTable& table);
std::vector<std::array<float, 3>> centring_vectors(const CellSymmetryTable& table);

// Forms the operator values from the words and the site images with them, once the header
// has closed the lists.
void form_operators(CellSymmetryTable& table);

// Stores the operators a symmetry loop or the SYMM lines list in the words from 21 as the group
// they list: the identity first, the others in the list's order, each once (an operator listed
// twice, or again with whole-cell translations, is one). Returns how many were stored; the list is closed later.
int store_listed_operators(CellSymmetryTable& table, std::span<const torqa::WrittenOperator> listed);

// After operator values changed in place: writes their words and forms the site images again.
void store_operator_values(CellSymmetryTable& table);

// A table holding the wavelength 0, no cell, LATT 1.0 and the identity alone (in its words
// and as its operator value), as the header pass starts.
CellSymmetryTable initial_cell_symmetry_table();

// The cell of the wavelength and constants with its metric formed once, the reciprocal squares
// as sin^2 alpha / (a^2 D) (the form torqae's figures have always been made with). The derived
// values stay zero when the constants cannot form a cell.
torqa::UnitCell phasing_unit_cell(float wavelength, float a, float b, float c, float alpha, float beta, float gamma);

// Keeps the cell and fills words 1-19 from it: wavelength, constants, the squared edges, the
// direct cross terms, the reciprocal squares and cross terms.
void set_cell(CellSymmetryTable& table, const torqa::UnitCell& cell);

}  // namespace torqae
