// Header input - cell, lattice, symmetry and SFAC from an instruction file or a structure-factor CIF file.
#include "torqae/input/header_input.hpp"

#include <cctype>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "common/cif_text.hpp"
#include "common/element_table.hpp"
#include "common/free_format.hpp"
#include "common/lattice_centring.hpp"
#include "common/numeric.hpp"
#include "common/operator_text.hpp"
#include "common/symmetry_operator.hpp"
#include "common/text_lines.hpp"
#include "common/unit_cell.hpp"
#include "torqae/core/run_messages.hpp"

namespace torqae {

namespace {

constexpr float kSymmError = 999.0f;
constexpr float kSymmErrorFloor = 998.0f;

constexpr std::string_view kTooManyOperators = " Too many symmetry operators (at most 192)";
constexpr std::string_view kTooManyCentrings = " Too many lattice centring vectors (at most 4)";
constexpr std::string_view kTooManyElements = " Too many SFAC elements (at most 94)";

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c != ' ') return false;
  }
  return true;
}

float determinant(const std::array<float, 12>& o) {
  return torqa::rotation_determinant(std::span<const float, 9>(o.data(), 9));
}

void store_operator(CellSymmetryTable& t, int index, const std::array<float, 12>& op) {
  const int w = kWordFirstOperator + kOperatorWords * index;
  for (int j = 0; j < kOperatorWords; ++j) t.word(w + j) = op[static_cast<size_t>(j)];
}

std::array<float, 12> load_operator(const CellSymmetryTable& t, int index) {
  std::array<float, 12> op{};
  const int w = kWordFirstOperator + kOperatorWords * index;
  for (int j = 0; j < kOperatorWords; ++j) op[static_cast<size_t>(j)] = t.word(w + j);
  return op;
}

float rotation_difference(const std::array<float, 12>& a, const std::array<float, 12>& b) {
  float sum = 0.0f;
  for (int j = 0; j < 9; ++j) sum += std::fabs(a[static_cast<size_t>(j)] - b[static_cast<size_t>(j)]);
  return sum;
}

const std::array<float, 12> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The twelve words of an operator: the rotation row by row, then the translation.
std::array<float, 12> operator_words(const torqa::SymmetryOperator& op) {
  std::array<float, 12> words{};
  for (size_t j = 0; j < 9; ++j) words[j] = op.rotation[j];
  for (size_t j = 0; j < 3; ++j) words[9 + j] = op.translation[j];
  return words;
}

// The cell of a CELL line or the CIF keys, when it passes the checks: edges of 0.1 A or more
// and below 10,000 A, angles of 10 degrees or more and below 180, all finite, and angles that
// form a cell (a finite, positive reciprocal metric).
std::optional<torqa::UnitCell> valid_cell(float wavelength, float a, float b, float c, float alpha, float beta,
                                          float gamma) {
  if (!torqa::cell_constants_in_range(a, b, c, alpha, beta, gamma)) return std::nullopt;
  if (a < 0.1f || b < 0.1f || c < 0.1f) return std::nullopt;
  if (alpha < 10.0f || beta < 10.0f || gamma < 10.0f) return std::nullopt;
  const torqa::UnitCell cell = phasing_unit_cell(wavelength, a, b, c, alpha, beta, gamma);
  for (float r : cell.reciprocal_metric) {
    if (!std::isfinite(r)) return std::nullopt;
  }
  const auto& r = cell.reciprocal_metric;
  if (!(r[0] > 0.0f && r[1] > 0.0f && r[2] > 0.0f)) return std::nullopt;
  return cell;
}

// The value after a CIF key, with its standard uncertainty in parentheses or without: none when
// it cannot be read as a number (then the rest of the line is skipped); a number that is not
// finite comes back as it is, for the range check to refuse.
std::optional<double> read_key_value(std::string_view line, size_t key_end) {
  auto items = torqa::split_items(line.substr(key_end));
  if (items.empty()) return std::nullopt;
  return torqa::read_cif_real(items[0]);
}

}  // namespace

bool HeaderLines::next() {
  ++line_counter;
  line.clear();
  std::string raw;
  if (!torqa::read_line(in, raw)) return false;
  if (raw.size() > kLineWidth) raw.resize(kLineWidth);
  torqa::blank_control_characters(raw);
  line = torqa::to_upper(std::move(raw));
  return true;
}

int read_free_reals(std::string_view text, float* values, int count) {
  auto items = torqa::split_items(text);
  int n = 0;
  for (; n < count && n < static_cast<int>(items.size()); ++n) {
    auto v = torqa::read_free_real(items[static_cast<size_t>(n)]);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 3.0e38) break;
    values[n] = static_cast<float>(*v);
  }
  return n;
}

std::array<float, 12> parse_symm(std::string_view text) {
  const torqa::OperatorText read = torqa::read_symmetry_operator(text, torqa::kPhasingSymmRules);
  std::array<float, 12> out = operator_words(read.op);
  if (read.fault != torqa::OperatorTextFault::None || std::fabs(1.0f - std::fabs(determinant(out))) >= 0.01f) {
    out[0] = kSymmError;
  }
  return out;
}

std::array<float, 12> parse_cif_operator(std::string_view line) {
  // The operator is the value of the line that holds an axis, quoted or not, without its blanks;
  // ids before or after it are no part of it. A quoted one that finds no closing quote ends at
  // the quote after its second comma (a line cut short keeps the rows it completes).
  const std::string text =
      torqa::read_cif_loop_line(line, torqa::QuotedOperatorEnd::quote_after_second_comma).operator_text;
  return operator_words(torqa::read_symmetry_operator(text, torqa::kPhasingCifRules).op);
}

bool set_element_factors(CellSymmetryTable& t, std::string_view sfac_line) {
  std::string line(sfac_line);
  if (line.size() < kLineWidth) line.resize(kLineWidth, ' ');
  int word = t.first_element_factor();
  int count = 0;
  for (size_t col = 4; col < 78;) {
    if (line[col] == ' ') {
      ++col;
      continue;
    }
    int z = 0;
    for (int e = 1; e <= torqa::kElementCount; ++e) {
      std::string_view symbol = torqa::kElementSymbols[static_cast<size_t>(e)];
      if (symbol[0] == line[col] && symbol[1] == line[col + 1]) {
        z = e;
        break;
      }
    }
    if (z == 0) return false;
    if (count == kMaxElementFactors) return false;
    t.word(word + count) = static_cast<float>(z);
    ++count;
    col += 2;
  }
  t.last_element_factor = word + count - 1;
  return true;
}

namespace {

// The centring vectors of the lattice, before they are stored with their offset.
struct Centrings {
  std::array<std::array<float, 3>, kMaxCentrings> vectors{};
  int count = 0;
};

// A fresh table: the first words cleared, a primitive centrosymmetric lattice and the identity.
void start_table(CellSymmetryTable& t) {
  for (int w = 1; w <= kClearedWords; ++w) t.word(w) = 0.0f;
  t.unit_cell = torqa::UnitCell{};
  t.word(kWordLatt) = 1.0f;
  store_operator(t, 0, kIdentity);
}

void add_operator(CellSymmetryTable& t, int& n_ops, const std::array<float, 12>& op, std::int64_t line_counter) {
  if (n_ops == kMaxOperators) fail_bad_header_line(line_counter, kTooManyOperators);
  store_operator(t, n_ops++, op);
}

// One line of an instruction or result file: CELL, LATT and SYMM are read, the first SFAC line
// is saved and ends the header (true), every other line is passed over.
bool read_instruction_line(const HeaderLines& lines, CellSymmetryTable& t, int& n_ops, std::string& saved_sfac) {
  const std::string& line = lines.line;
  if (line[0] == ' ') return false;
  std::string_view key = std::string_view(line).substr(0, 4);
  std::string_view rest = line.size() > 4 ? std::string_view(line).substr(4) : std::string_view();
  if (key == "CELL") {
    float v[7];
    std::optional<torqa::UnitCell> cell;
    if (read_free_reals(rest, v, 7) == 7 && torqa::wavelength_in_range(v[0])) {
      cell = valid_cell(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    }
    if (!cell) fail_bad_header_line(lines.line_counter, line);
    set_cell(t, *cell);
  } else if (key == "LATT") {
    float v;
    if (read_free_reals(rest, &v, 1) < 1 || torqa::nint(std::fabs(v)) > 7) {
      fail_bad_header_line(lines.line_counter, line);
    }
    t.word(kWordLatt) = v;
  } else if (key == "SYMM") {
    std::array<float, 12> op = parse_symm(std::string_view(line).substr(4));
    if (op[0] >= kSymmErrorFloor) fail_bad_header_line(lines.line_counter, line);
    add_operator(t, n_ops, op, lines.line_counter);
  } else if (key == "SFAC") {
    saved_sfac = line.substr(0, line.find_last_not_of(' ') + 1);
    return true;
  }
  return false;
}

// A CIF cell key anywhere in the line (names_line, the line with its data names canonical): its
// value, a number that may carry its standard uncertainty, is stored, and the last of the six
// (gamma) checks the whole cell and derives its metric. False when the line holds no cell key.
bool read_cif_cell_key(std::int64_t line_counter, const std::string& names_line, const std::string& line,
                       CellSymmetryTable& t) {
  static constexpr std::string_view kCellKeys[6] = {"_CELL_LENGTH_A", "_CELL_LENGTH_B", "_CELL_LENGTH_C",
                                                    "_CELL_ANGLE_ALPHA", "_CELL_ANGLE_BETA", "_CELL_ANGLE_GAMMA"};
  for (int j = 0; j < 6; ++j) {
    size_t at = names_line.find(kCellKeys[j]);
    if (at == std::string::npos) continue;
    const std::optional<double> read = read_key_value(names_line, at + kCellKeys[j].size());
    if (!read) return true;
    // Each value must be one a cell can have, also when it comes after the gamma key.
    const float value = static_cast<float>(*read);
    if (!(j < 3 ? torqa::cell_edge_in_range(value) : torqa::cell_angle_in_range(value))) {
      fail_bad_header_line(line_counter, line);
    }
    t.word(kWordA + j) = value;
    if (j == 5) {
      float a = t.word(kWordA), b = t.word(kWordA + 1), c = t.word(kWordA + 2);
      float al = t.word(kWordAlpha), be = t.word(kWordAlpha + 1), ga = t.word(kWordAlpha + 2);
      const std::optional<torqa::UnitCell> cell = valid_cell(1.0f, a, b, c, al, be, ga);
      if (!cell) fail_bad_header_line(line_counter, line);
      set_cell(t, *cell);
    }
    return true;
  }
  return false;
}

// One line of a structure-factor CIF file: the symmetry loop (which replaces the identity and
// marks the lattice as given by the operators), the cell keys, and the phase column key that
// ends the header (true). Data names are matched in their form with "_" (the dotted names of
// the current dictionary read alike), while messages show the line as the file gives it.
bool read_cif_line(HeaderLines& lines, CellSymmetryTable& t, int& n_ops, bool& symmetry_loop) {
  const std::string& line = lines.line;
  std::string names_line = line;
  torqa::canonical_cif_data_names(names_line, torqa::NameCase::as_written);
  lines.cif_loop_names.take_line(names_line);
  const bool opens_loop = torqa::holds_cif_symmetry_loop_key(names_line, true);
  const torqa::CifLoopLine::Kind kind =
      symmetry_loop ? torqa::read_cif_loop_line(line).kind : torqa::CifLoopLine::Kind::end_of_loop;
  if (symmetry_loop) {
    // A comment inside the loop is passed over whatever it holds, and so are data names before
    // the first operator (further columns of the loop, such as an id listed after the operator);
    // a line that is no operator line ends the loop: a new CIF item (a cell key among them) or
    // a line without an operator.
    if (kind == torqa::CifLoopLine::Kind::comment) return false;
    if (kind == torqa::CifLoopLine::Kind::end_of_loop ||
        (kind == torqa::CifLoopLine::Kind::data_names && n_ops > 0)) {
      symmetry_loop = false;
      // A loop that ends before its first operator gave the group no operator, not the
      // identity alone: phasing in P1 would be silently wrong. The other loop key opens the
      // loop again.
      if (n_ops == 0 && !opens_loop) fail_bad_header_line(lines.line_counter, line);
    }
  }
  if (opens_loop) {
    n_ops = 0;
    t.word(kWordLatt) = -1.0f;
    symmetry_loop = true;
    return false;
  }
  if (read_cif_cell_key(lines.line_counter, names_line, line, t)) return false;
  const bool ends_header = names_line.find("_REFLN_PHASE_CALC") != std::string::npos;
  if (symmetry_loop && kind == torqa::CifLoopLine::Kind::data_names) {
    // Column names of the loop before its first operator; the header cannot end here.
    if (ends_header) fail_bad_header_line(lines.line_counter, line);
    return false;
  }
  if (symmetry_loop) {
    // An operator line holds one operator, quoted or not, read even where it names no y axis
    // (the check of the operators then refuses it as singular).
    add_operator(t, n_ops, parse_cif_operator(line), lines.line_counter);
    return false;
  }
  return ends_header;
}

Centrings centrings_of_lattice(float latt) {
  Centrings c;
  for (const torqa::CentringVector& v : torqa::centring_vectors(torqa::lattice_type(torqa::nint(latt)))) {
    c.vectors[static_cast<size_t>(c.count++)] = v;
  }
  return c;
}

// A CIF file lists the centred copies of the identity among its operators: their translations
// are the centring vectors.
Centrings centrings_among_operators(const CellSymmetryTable& t, int n_ops, std::int64_t line_counter) {
  Centrings c;
  for (int i = 0; i < n_ops; ++i) {
    std::array<float, 12> op = load_operator(t, i);
    if (rotation_difference(op, kIdentity) > 0.1f) continue;
    if (c.count == kMaxCentrings) fail_bad_header_line(line_counter, kTooManyCentrings);
    c.vectors[static_cast<size_t>(c.count++)] = {op[9], op[10], op[11]};
  }
  return c;
}

// The (negative, non-centrosymmetric) LATT of a set of centring vectors: the count, except that
// two vectors tell I from A, B and C by the axis the non-zero one leaves out.
float latt_of_centrings(const Centrings& c) {
  float latt = -static_cast<float>(c.count);
  if (c.count == 2) {
    const auto& first = c.vectors[0];
    const auto& v = std::fabs(first[0]) + std::fabs(first[1]) + std::fabs(first[2]) > 0.1f ? first : c.vectors[1];
    latt = -2.0f;
    if (std::fabs(v[0]) < 0.1f) latt = -5.0f;
    if (std::fabs(v[1]) < 0.1f) latt = -6.0f;
    if (std::fabs(v[2]) < 0.1f) latt = -7.0f;
  }
  return latt;
}

// Operators that differ only by a centring translation are one operator here; returns the
// count left.
int merge_centred_operators(CellSymmetryTable& t, int n_ops) {
  for (int i = 0; i < n_ops; ++i) {
    int j = i + 1;
    while (j < n_ops) {
      if (rotation_difference(load_operator(t, i), load_operator(t, j)) <= 0.1f) {
        store_operator(t, j, load_operator(t, n_ops - 1));
        --n_ops;
      } else {
        ++j;
      }
    }
  }
  return n_ops;
}

// Closes the operator list and stores the centring vectors after it.
void store_operators_and_centrings(CellSymmetryTable& t, int n_ops, const Centrings& c) {
  t.last_operator = kWordFirstOperator + kOperatorWords * (n_ops - 1);
  for (int i = 0; i < c.count; ++i) {
    const int w = t.first_centring() + kCentringWords * i;
    for (int j = 0; j < 3; ++j) t.word(w + j) = c.vectors[static_cast<size_t>(i)][static_cast<size_t>(j)] + kCentringOffset;
  }
  t.last_centring = t.first_centring() + kCentringWords * (c.count - 1);
  if (c.count == 0) t.last_centring = t.first_centring() - kCentringWords;
}

// The cell must be set, the lattice non-centrosymmetric and every operator a proper rotation.
void check_cell_and_operators(const CellSymmetryTable& t, int n_ops, std::int64_t line_counter) {
  if (t.word(kWordGamma) < 0.01f) fail_bad_header_line(line_counter, kBadOrMissingCell);
  if (t.word(kWordLatt) > -0.9f) fail_bad_header_line(line_counter, kLattOrSymmError);
  for (int i = 0; i < n_ops; ++i) {
    if (std::fabs(determinant(load_operator(t, i)) - 1.0f) > 0.1f) fail_bad_header_line(line_counter, kLattOrSymmError);
  }
}

}  // namespace

void read_header(HeaderLines& lines, HeaderKind kind, CellSymmetryTable& t, std::string& saved_sfac) {
  start_table(t);
  int n_ops = 1;
  bool symmetry_loop = false;
  for (;;) {
    if (!lines.next()) fail_bad_header_line(lines.line_counter, "");
    if (is_blank_line(lines.line)) continue;
    const bool end = kind == HeaderKind::instruction_file ? read_instruction_line(lines, t, n_ops, saved_sfac)
                                                          : read_cif_line(lines, t, n_ops, symmetry_loop);
    if (end) break;
  }
  if (n_ops == 0) n_ops = 1;  // a CIF loop without operators keeps the identity

  Centrings centrings;
  if (kind == HeaderKind::instruction_file) {
    centrings = centrings_of_lattice(t.word(kWordLatt));
  } else {
    centrings = centrings_among_operators(t, n_ops, lines.line_counter);
    t.word(kWordLatt) = latt_of_centrings(centrings);
    n_ops = merge_centred_operators(t, n_ops);
  }
  store_operators_and_centrings(t, n_ops, centrings);
  form_operators(t);

  if (!set_element_factors(t, saved_sfac)) fail_bad_header_line(lines.line_counter, saved_sfac);
  check_cell_and_operators(t, n_ops, lines.line_counter);
}

}  // namespace torqae
