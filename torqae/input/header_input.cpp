// Header input - cell, lattice, symmetry and SFAC from an instruction file or a structure-factor CIF file.
#include "torqae/input/header_input.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cif_reader.hpp"
#include "common/cif_symmetry_loop.hpp"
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

constexpr std::string_view kTooManyOperators = " Too many symmetry operators (at most 192)";
constexpr std::string_view kTooManyCentrings = " Too many lattice centring vectors (at most 4)";
constexpr std::string_view kTooManyElements = " Too many SFAC elements (at most 94)";
constexpr std::string_view kNoSymmetryLoop = " No symmetry operator loop before the reflection loop";
constexpr std::string_view kNotAGroup = " Symmetry operators do not form a group";
constexpr std::string_view kNoReflectionLoop = " No reflection loop in the first data block";

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c != ' ') return false;
  }
  return true;
}

float determinant(const std::array<float, 12>& o) {
  return torqa::rotation_determinant(std::span<const float, 9>(o.data(), 9));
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

// The operator of twelve words.
torqa::SymmetryOperator operator_of_words(const std::array<float, 12>& words) {
  torqa::SymmetryOperator op;
  for (size_t j = 0; j < 9; ++j) op.rotation[j] = words[j];
  for (size_t j = 0; j < 3; ++j) op.translation[j] = words[9 + j];
  return op;
}

// Operator `index` of the table, written and read through the table's own accessors.
void store_operator(CellSymmetryTable& t, int index, const std::array<float, 12>& op) {
  t.set_symmetry_operator(index, operator_of_words(op));
}

std::array<float, 12> load_operator(const CellSymmetryTable& t, int index) {
  return operator_words(t.symmetry_operator(index));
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

namespace {

// Whether a SYMM line's text gives an operator: no fault, and a rotation of determinant +1 or -1.
bool gives_operator(const torqa::OperatorText& read) {
  return read.fault == torqa::OperatorTextFault::None &&
         std::fabs(1.0f - std::fabs(torqa::rotation_determinant(read.op.rotation))) < 0.01f;
}

// The operator of a SYMM line as written (with the margins of its translations); nothing when
// the text gives none.
std::optional<torqa::WrittenOperator> symm_operator(std::string_view text) {
  const torqa::OperatorText read = torqa::read_symmetry_operator(text, torqa::kPhasingSymmRules);
  if (!gives_operator(read)) return std::nullopt;
  return read.written();
}

torqa::WrittenOperator cif_operator(std::string_view operator_text) {
  return torqa::read_symmetry_operator(torqa::to_upper(std::string(operator_text)), torqa::kPhasingCifRules).written();
}

}  // namespace

std::array<float, 12> parse_symm(std::string_view text) {
  const torqa::OperatorText read = torqa::read_symmetry_operator(text, torqa::kPhasingSymmRules);
  std::array<float, 12> out = operator_words(read.op);
  if (!gives_operator(read)) out[0] = kSymmError;
  return out;
}

std::array<float, 12> parse_cif_operator(std::string_view operator_text) {
  return operator_words(cif_operator(operator_text).op);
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

// Adds an operator read at a line to the list unless it is one already listed (the identity of
// an instruction file, which leaves it implied, or an operator given twice, translations modulo
// whole cells): such a line adds nothing. The limit counts the operators, not the lines.
void add_operator(std::vector<torqa::WrittenOperator>& listed, const torqa::WrittenOperator& op,
                  std::int64_t line_counter) {
  if (torqa::is_listed(op, listed)) return;
  if (listed.size() == static_cast<std::size_t>(kMaxOperators)) fail_bad_header_line(line_counter, kTooManyOperators);
  listed.push_back(op);
}

// A list of operators that is no group (an operator lost or mistyped) would be read as another
// space group: the file is refused at `line`, where the list begins.
void refuse_unless_group(std::span<const torqa::WrittenOperator> operators, std::int64_t line) {
  if (!torqa::operators_form_group(operators, torqa::OperatorIdentity::rotation_and_translation)) {
    fail_bad_header_line(line, kNotAGroup);
  }
}

// The operators with each of their copies moved by a centring vector, as a list that names its
// centring among its operators gives them; each once.
std::vector<torqa::WrittenOperator> with_centred_copies(std::span<const torqa::WrittenOperator> listed,
                                                       const Centrings& centrings) {
  std::vector<torqa::WrittenOperator> all;
  all.reserve(listed.size() * static_cast<std::size_t>(centrings.count));
  for (int i = 0; i < centrings.count; ++i) {
    const std::array<float, 3>& vector = centrings.vectors[static_cast<size_t>(i)];
    for (torqa::WrittenOperator op : listed) {
      for (size_t j = 0; j < 3; ++j) op.op.translation[j] += vector[j];
      if (!torqa::is_listed(op, all)) all.push_back(op);
    }
  }
  return all;
}

// One line of an instruction or result file: CELL, LATT and SYMM are read, the first SFAC line
// is saved and ends the header (true), every other line is passed over. The SYMM operators join
// `listed`, which begins with the identity; `first_symm_line` is the line of the first of them.
bool read_instruction_line(const HeaderLines& lines, CellSymmetryTable& t, std::vector<torqa::WrittenOperator>& listed,
                           std::int64_t& first_symm_line, std::string& saved_sfac) {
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
    const std::optional<torqa::WrittenOperator> op = symm_operator(std::string_view(line).substr(4));
    if (!op) fail_bad_header_line(lines.line_counter, line);
    if (first_symm_line == 0) first_symm_line = lines.line_counter;
    add_operator(listed, *op, lines.line_counter);
  } else if (key == "SFAC") {
    saved_sfac = line.substr(0, line.find_last_not_of(' ') + 1);
    return true;
  }
  return false;
}

// A line of a structure-factor CIF file as the bad-file message shows it.
[[noreturn]] void fail_bad_cif_line(std::int64_t line_number, std::string_view line) {
  fail_bad_header_line(line_number, torqa::to_upper(std::string(line)));
}

// The six cell items; the last of them (gamma) checks the whole cell and derives its metric, so
// it must come after the other five.
constexpr std::string_view kCifCellNames[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                               "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

int cif_cell_item(std::string_view name) {
  for (int j = 0; j < 6; ++j) {
    if (name == kCifCellNames[j]) return j;
  }
  return -1;
}

// A cell value, a number that may carry its standard uncertainty: one that cannot be read as a
// number, or that no cell can have, is a bad line at its own line (given with its text).
void set_cif_cell_value(int j, std::string_view value, std::int64_t line_number, std::string_view line,
                        CellSymmetryTable& t) {
  const std::optional<double> read = torqa::read_cif_real(value);
  const float number = read ? static_cast<float>(*read) : 0.0f;
  if (!read || !(j < 3 ? torqa::cell_edge_in_range(number) : torqa::cell_angle_in_range(number))) {
    fail_bad_cif_line(line_number, line);
  }
  t.word(kWordA + j) = number;
  if (j == 5) {
    float a = t.word(kWordA), b = t.word(kWordA + 1), c = t.word(kWordA + 2);
    float al = t.word(kWordAlpha), be = t.word(kWordAlpha + 1), ga = t.word(kWordAlpha + 2);
    const std::optional<torqa::UnitCell> cell = valid_cell(1.0f, a, b, c, al, be, ga);
    if (!cell) fail_bad_cif_line(line_number, line);
    set_cell(t, *cell);
  }
}

// A cell item: a name without a value is a bad line at the name's line.
void read_cif_cell_item(torqa::CifReader& cif, int j, CellSymmetryTable& t) {
  torqa::CifValue value;
  if (!cif.item_value(value)) fail_bad_cif_line(cif.name_line(), cif.name_line_text());
  set_cif_cell_value(j, value.text, cif.line_number(), cif.line(), t);
}

// A loop that lists cell items holds them as one row, each value at its own line, in the order of
// the loop's names; a second row is a bad line where it begins. Other loops are passed over.
void read_cif_cell_loop(torqa::CifReader& cif, CellSymmetryTable& t) {
  std::vector<int> items;
  for (const std::string& name : cif.loop_names()) items.push_back(cif_cell_item(name));
  if (std::all_of(items.begin(), items.end(), [](int j) { return j < 0; })) return;
  const std::int64_t second_row = torqa::read_one_row_loop(cif, [&](std::size_t column, const torqa::CifValue& value) {
    if (items[column] >= 0) set_cif_cell_value(items[column], value.text, cif.line_number(), cif.line(), t);
  });
  if (second_row > 0) fail_bad_cif_line(second_row, cif.line());
}

// Whether an operator's rotation is one: a determinant of +1 or -1. Two rows, or rows that map
// the cell onto a plane ('x, x, z'), give none.
bool is_rotation(const torqa::SymmetryOperator& op) {
  return std::fabs(std::fabs(torqa::rotation_determinant(op.rotation)) - 1.0f) <= 0.1f;
}

// The operators of a symmetry loop, which replace the identity and mark the lattice as given by
// the operators: one operator a row, quoted or not, and each of several quoted operators a line.
// An operator that is no rotation is refused at its own line, a row whose operator was lost where
// the row begins, and a list that is no group where the loop begins: none of them can be read as
// the file's space group. The list is kept as the group it lists, whatever its order (the
// identity first, each operator once). False when the loop gave no operator.
bool read_cif_operators(torqa::CifReader& cif, CellSymmetryTable& t, int& n_ops) {
  n_ops = 0;
  t.word(kWordLatt) = -1.0f;
  const std::int64_t loop_line = cif.loop_line();
  std::vector<torqa::WrittenOperator> listed;
  torqa::CifSymmetryRows rows(cif, torqa::QuotedOperatorEnd::quote_after_second_comma);
  for (;;) {
    const torqa::CifSymmetryRows::Row row = rows.next();
    if (row == torqa::CifSymmetryRows::Row::end) break;
    if (row == torqa::CifSymmetryRows::Row::no_operator) fail_bad_cif_line(rows.fault_line(), rows.fault_text());
    for (const torqa::CifLoopLine& text : rows.operators()) {
      const torqa::WrittenOperator op = cif_operator(text.operator_text);
      if (!is_rotation(op.op)) fail_bad_header_line(rows.line(), kLattOrSymmError);
      add_operator(listed, op, rows.line());
    }
  }
  refuse_unless_group(listed, loop_line);
  n_ops = store_listed_operators(t, listed);
  return n_ops > 0;
}

// The header of a structure-factor CIF file: the cell items and the symmetry loop, up to the
// reflection loop (the first loop that lists _refln_index_h), whose names it leaves to the
// reflection reader. Returns the line of the phase column's name (the loop's last name where it
// lacks one, which the reflection reader refuses).
std::int64_t read_cif_header(torqa::CifReader& cif, CellSymmetryTable& t, int& n_ops) {
  bool symmetry_loop_read = false;
  // A symmetry loop that ended before its first operator gave the group no operator, not the
  // identity alone: phasing in P1 would be silently wrong. Another symmetry loop may follow at
  // once; anything else refuses the file at the line that ended the empty loop.
  bool empty_loop = false;
  std::int64_t empty_loop_line = 0;
  std::string empty_loop_text;
  for (;;) {
    const torqa::CifReader::Event event = cif.next();
    if (event == torqa::CifReader::Event::end) fail_bad_header_line(cif.end_line(), kNoReflectionLoop);
    const bool symmetry = cif.enters_symmetry_loop(event);
    if (empty_loop && !symmetry) fail_bad_cif_line(empty_loop_line, empty_loop_text);
    empty_loop = false;
    if (symmetry) {
      symmetry_loop_read = true;
      if (!read_cif_operators(cif, t, n_ops)) {
        empty_loop = true;
        empty_loop_line = cif.line_number();
        empty_loop_text = cif.line();
      }
      continue;
    }
    if (event == torqa::CifReader::Event::item) {
      const int j = cif_cell_item(cif.name());
      if (j >= 0) read_cif_cell_item(cif, j, t);
      continue;
    }
    if (cif.loop_column("_refln_index_h") < 0) {
      read_cif_cell_loop(cif, t);
      continue;
    }
    // Without operators the file would be phased in P1, whatever its group.
    if (!symmetry_loop_read) fail_bad_header_line(cif.loop_line(), kNoSymmetryLoop);
    const int phase_column = cif.loop_column("_refln_phase_calc");
    return cif.loop_name_line(phase_column >= 0 ? static_cast<std::size_t>(phase_column) : cif.loop_names().size() - 1);
  }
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
    // An operator listed twice is one operator: its translation is one centring vector.
    const std::array<float, 3> vector = {op[9], op[10], op[11]};
    const auto listed = c.vectors.begin() + c.count;
    if (std::any_of(c.vectors.begin(), listed, [&](const auto& v) { return torqa::same_translation_modulo_cells(v, vector); })) {
      continue;
    }
    if (c.count == kMaxCentrings) fail_bad_header_line(line_counter, kTooManyCentrings);
    c.vectors[static_cast<size_t>(c.count++)] = vector;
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
  if (kind == HeaderKind::instruction_file) {
    std::vector<torqa::WrittenOperator> listed{torqa::WrittenOperator{torqa::identity_operator()}};
    std::int64_t first_symm_line = 0;
    for (;;) {
      if (!lines.next()) fail_bad_header_line(lines.line_counter, "");
      if (is_blank_line(lines.line)) continue;
      if (read_instruction_line(lines, t, listed, first_symm_line, saved_sfac)) break;
    }
    // The SYMM lines, the implied identity and the lattice's centring must form a group, as the
    // operators of a CIF loop must.
    refuse_unless_group(with_centred_copies(listed, centrings_of_lattice(t.word(kWordLatt))), first_symm_line);
    n_ops = store_listed_operators(t, listed);
  } else {
    lines.cif.emplace(lines.in);
    lines.line_counter = read_cif_header(*lines.cif, t, n_ops);
  }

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
