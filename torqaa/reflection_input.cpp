// CIF reflection list and raw reflections - the calculated intensities keyed by a
// symmetry-invariant index key, and the raw measurements that find a partner among them.
#include "torqaa/reflection_input.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <span>

#include "common/fixed_field_input.hpp"
#include "common/free_format.hpp"
#include "common/numeric.hpp"
#include "common/cif_reader.hpp"
#include "common/cif_symmetry_loop.hpp"
#include "common/operator_text.hpp"
#include "common/symmetry_operator.hpp"
#include "common/program_error.hpp"
#include "common/text_lines.hpp"

namespace torqaa {

namespace {

// A rotation whose determinant is smaller than this in magnitude maps the cell onto a plane:
// the text gave no symmetry operator (the determinant of one is +1 or -1).
constexpr float kSmallestOperatorDeterminant = 0.01f;

std::string unsuitable_file(const std::string& file_name) { return " ** Unsuitable file " + file_name + " **"; }

std::optional<float> finite_float(std::optional<double> value) {
  if (!value) return std::nullopt;
  float f = static_cast<float>(*value);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

std::optional<std::int32_t> int32_value(std::optional<long long> value) {
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

}  // namespace

std::optional<RawReflectionRecord> read_raw_record(std::string_view line) {
  using torqa::field_of;
  RawReflectionRecord record;
  std::int32_t* indices[3] = {&record.h, &record.k, &record.l};
  for (int i = 0; i < 3; ++i) {
    auto value = int32_value(torqa::read_int_field(field_of(line, 1 + 4 * i, 4)));
    if (!value) return std::nullopt;
    *indices[i] = *value;
  }
  auto intensity = finite_float(torqa::read_real_field(field_of(line, 13, 8), 2));
  auto sigma = finite_float(torqa::read_real_field(field_of(line, 21, 8), 2));
  auto batch = int32_value(torqa::read_int_field(field_of(line, 29, 4)));
  if (!intensity || !sigma || !batch) return std::nullopt;
  record.intensity = *intensity;
  record.sigma = *sigma;
  record.batch = *batch;
  for (int i = 0; i < 6; ++i) {
    auto cosine = finite_float(torqa::read_real_field(field_of(line, 33 + 8 * i, 8), 5));
    if (!cosine) return std::nullopt;
    record.cosines[static_cast<size_t>(i)] = *cosine;
  }
  return record;
}

std::optional<std::array<float, 9>> parse_operator_rotation(std::string_view operator_text) {
  // The three components are separated by commas, in lower or upper case. Only the rotation is
  // kept.
  const torqa::OperatorText read = torqa::read_symmetry_operator(operator_text, torqa::kRotationOnlyRules);
  if (read.rows_given < 3 || std::fabs(torqa::rotation_determinant(read.op.rotation)) < kSmallestOperatorDeterminant) {
    return std::nullopt;
  }
  return read.op.rotation;
}

bool add_operator(FcfOperators& operators, const std::array<float, 9>& rotation) {
  for (const auto& kept : operators.rotations) {
    float same = 0.0f, opposite = 0.0f;
    for (size_t i = 0; i < 9; ++i) {
      same += std::fabs(rotation[i] - kept[i]);
      opposite += std::fabs(rotation[i] + kept[i]);
    }
    if (std::min(same, opposite) < 0.1f) return true;
  }
  if (static_cast<int>(operators.rotations.size()) >= kMaxOperators) return false;
  operators.rotations.push_back(rotation);
  return true;
}

void form_row_codes(FcfOperators& operators) {
  operators.row_codes.clear();
  for (const auto& m : operators.rotations) {
    std::array<float, 3> codes{};
    for (size_t i = 0; i < 3; ++i) codes[i] = m[3 * i] + 1000.0f * m[3 * i + 1] + 1000000.0f * m[3 * i + 2];
    operators.row_codes.push_back(codes);
  }
}

std::int32_t reflection_key(std::int32_t h, std::int32_t k, std::int32_t l, const FcfOperators& operators) {
  std::int32_t key = 0;
  for (const auto& r : operators.row_codes) {
    double v = static_cast<double>(h) * r[0] + static_cast<double>(k) * r[1] + static_cast<double>(l) * r[2];
    key = std::max(key, torqa::int_trunc(std::fabs(v) + 0.5));
  }
  return key;
}

void comb_sort(std::vector<std::int32_t>& keys, std::vector<float>& values) {
  const int count = static_cast<int>(keys.size());
  int gap = count;
  bool swapped = true;
  while (gap > 1 || swapped) {
    gap = static_cast<int>(static_cast<float>(gap) * 0.76923078f);
    if (gap < 1) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    swapped = false;
    for (int i = 0; i + gap < count; ++i) {
      if (keys[static_cast<size_t>(i + gap)] < keys[static_cast<size_t>(i)]) {
        std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(i + gap)]);
        std::swap(values[static_cast<size_t>(i)], values[static_cast<size_t>(i + gap)]);
        swapped = true;
      }
    }
  }
}

void merge_equal_keys(std::vector<std::int32_t>& keys, std::vector<float>& values) {
  size_t merged = 0;
  size_t i = 0;
  while (i < keys.size()) {
    size_t end = i;
    float sum = 0.0f;
    while (end < keys.size() && keys[end] == keys[i]) sum += values[end++];
    keys[merged] = keys[i];
    values[merged] = sum / static_cast<float>(end - i);
    ++merged;
    i = end;
  }
  keys.resize(merged);
  values.resize(merged);
}

int find_key(const FcfReflections& reflections, std::int32_t key) {
  int low = 0, high = reflections.count() - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    std::int32_t k = reflections.keys[static_cast<size_t>(middle)];
    if (k == key) return middle;
    if (k < key) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

namespace {

// The reflection loop's columns a list code needs, by data name, in the order the reader takes
// them: h, k, l, then Fc^2, Fo^2 and sigma(Fo^2) (list code 4) or Fo^2, sigma(Fo^2) and Fc (6).
constexpr std::string_view kIndexColumns[] = {"_refln_index_h", "_refln_index_k", "_refln_index_l"};
constexpr std::string_view kListCode4Columns[] = {kIndexColumns[0], kIndexColumns[1], kIndexColumns[2],
                                                  "_refln_F_squared_calc", "_refln_F_squared_meas",
                                                  "_refln_F_squared_sigma"};
constexpr std::string_view kListCode6Columns[] = {kIndexColumns[0], kIndexColumns[1], kIndexColumns[2],
                                                  "_refln_F_squared_meas", "_refln_F_squared_sigma", "_refln_F_calc"};
constexpr std::size_t kLoopColumns = 6;
constexpr std::string_view kListCodeName = "_torqa_refln_list_code";
using LoopColumns = torqa::CifColumns<kLoopColumns>;

// The place of each value the list code needs among the loop's columns; the file is unsuitable
// when the loop lacks one.
LoopColumns loop_columns(const torqa::CifReader& cif, int list_code, const std::string& file_name) {
  const std::optional<LoopColumns> columns =
      torqa::cif_columns(cif.loop_names(), list_code == 4 ? kListCode4Columns : kListCode6Columns);
  if (!columns) torqa::fail(unsuitable_file(file_name));
  return *columns;
}

// The operators of a symmetry loop, one a row, quoted or not, or several quoted ones a line; the
// loop ends at a line without an operator. A row that holds no valid operator, one operator too
// many, or rotations that do not form a group make the file unsuitable.
void read_symmetry_loop(torqa::CifReader& cif, const std::string& file_name, FcfOperators& operators) {
  torqa::CifSymmetryRows rows(cif, torqa::QuotedOperatorEnd::next_quote);
  for (;;) {
    const torqa::CifSymmetryRows::Row row = rows.next();
    if (row == torqa::CifSymmetryRows::Row::end) break;
    if (row == torqa::CifSymmetryRows::Row::no_operator) torqa::fail(unsuitable_file(file_name));
    for (const torqa::CifLoopLine& op : rows.operators()) {
      const auto rotation = parse_operator_rotation(op.operator_text);
      if (!rotation || !add_operator(operators, *rotation)) torqa::fail(unsuitable_file(file_name));
    }
  }
  std::vector<torqa::WrittenOperator> kept(operators.rotations.size());
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i].op.rotation = operators.rotations[i];
  if (!torqa::operators_form_group(kept, torqa::OperatorIdentity::rotation_up_to_sign)) {
    torqa::fail(unsuitable_file(file_name));
  }
}

// The list code, a whole number; a list code without a value keeps the one before.
void read_list_code(const torqa::CifValue& value, const std::string& file_name, int& list_code) {
  auto code = int32_value(torqa::read_cif_int(value.text));
  if (!code) torqa::fail(unsuitable_file(file_name));
  list_code = *code;
}

}  // namespace

void read_fcf_reflections(std::istream& in, const std::string& file_name, float threshold,
                          FcfOperators& operators, FcfReflections& reflections) {
  operators = {};
  int list_code = 0;
  torqa::CifReader cif(in);
  // Header: the list code, the symmetry loop, and the loop that lists _refln_index_h. Data names
  // are read in any case and in their dotted form alike.
  for (;;) {
    const torqa::CifReader::Event event = cif.next();
    if (event == torqa::CifReader::Event::end) torqa::fail(unsuitable_file(file_name));
    if (event == torqa::CifReader::Event::item && cif.name() == kListCodeName) {
      torqa::CifValue value;
      if (cif.item_value(value)) read_list_code(value, file_name, list_code);
      continue;
    }
    // The list code written as a loop of one row.
    const bool other_loop = event == torqa::CifReader::Event::loop && cif.loop_column("_refln_index_h") < 0;
    const int list_code_column = other_loop ? cif.loop_column(kListCodeName) : -1;
    if (list_code_column >= 0) {
      const std::int64_t second_row = torqa::read_one_row_loop(cif, [&](std::size_t column, const torqa::CifValue& value) {
        if (static_cast<int>(column) == list_code_column) read_list_code(value, file_name, list_code);
      });
      if (second_row > 0) torqa::fail(unsuitable_file(file_name));
      continue;
    }
    if (cif.enters_symmetry_loop(event)) {
      read_symmetry_loop(cif, file_name, operators);
      continue;
    }
    if (event == torqa::CifReader::Event::item) {
      if (cif.name() != "_refln_index_h") continue;
      cif.read_item_as_loop();
    }
    if (cif.loop_column("_refln_index_h") >= 0) break;
  }
  if (operators.rotations.empty() || (list_code != 4 && list_code != 6)) torqa::fail(unsuitable_file(file_name));
  form_row_codes(operators);

  // Reflection loop: h k l Fc^2 Fo^2 sigma (list code 4) or h k l Fo^2 sigma Fc (list code 6),
  // each from the column its data name gives. Lines gathered for a row that never completes
  // are skipped as an unreadable line is.
  std::vector<std::int32_t> keys{-1};
  std::vector<float> values{0.0f};
  keys.reserve(kReflectionCapacity);
  values.reserve(kReflectionCapacity);
  std::optional<LoopColumns> columns;
  std::array<std::string_view, kLoopColumns> items;
  torqa::CifRow row;
  while (cif.next_row(row)) {
    if (!columns) columns = loop_columns(cif, list_code, file_name);
    if (!row.complete || !columns->pick(row.values, items)) continue;
    auto h = int32_value(torqa::read_cif_int(items[0]));
    auto k = int32_value(torqa::read_cif_int(items[1]));
    auto l = int32_value(torqa::read_cif_int(items[2]));
    auto a = finite_float(torqa::read_cif_real(items[3]));
    auto b = finite_float(torqa::read_cif_real(items[4]));
    auto c = finite_float(torqa::read_cif_real(items[5]));
    if (!h || !k || !l || !a || !b || !c) continue;
    float fc_squared, fo_squared, sigma;
    if (list_code == 4) {
      fc_squared = *a;
      fo_squared = *b;
      sigma = *c;
    } else {
      fo_squared = *a;
      sigma = *b;
      fc_squared = *c * *c;
    }
    if (!(threshold * sigma <= std::min(fo_squared, fc_squared))) continue;
    std::int32_t key = reflection_key(*h, *k, *l, operators);
    if (key == 0) continue;
    keys.push_back(key);
    values.push_back(fc_squared);
    if (static_cast<int>(keys.size()) >= kReflectionCapacity) {
      torqa::fail(" ** Too many reflections in .fcf file - use larger version of TORQAA **");
    }
  }
  comb_sort(keys, values);
  merge_equal_keys(keys, values);
  reflections.keys = std::move(keys);
  reflections.fc_squared = std::move(values);
}

void read_raw_reflections(std::istream& in, const std::string& file_name, float threshold,
                          const FcfOperators& operators, const FcfReflections& fcf, RawReflections& raw) {
  raw = {};
  raw.intensity.reserve(kReflectionCapacity);
  raw.fc_squared.reserve(kReflectionCapacity);
  raw.incident.reserve(kReflectionCapacity);
  raw.diffracted.reserve(kReflectionCapacity);
  std::string line;
  while (torqa::read_line(in, line)) {
    auto record = read_raw_record(line);
    if (!record) continue;
    if (!(threshold * record->sigma <= record->intensity) || !(record->sigma > 0.0f)) continue;
    std::int32_t key = reflection_key(record->h, record->k, record->l, operators);
    if (key == 0) continue;
    int partner = find_key(fcf, key);
    if (partner < 0) continue;
    float fc_squared = fcf.fc_squared[static_cast<size_t>(partner)];
    // ln(Fc^2/I) needs both positive; a threshold of 0 or below could admit others.
    if (!(record->intensity > 0.0f) || !(fc_squared > 0.0f)) continue;
    if (raw.count() >= kReflectionCapacity - 1) {
      torqa::fail(" ** Too many .raw data - use higher I/sigma or larger version of TORQAA **");
    }
    raw.intensity.push_back(record->intensity);
    raw.fc_squared.push_back(fc_squared);
    raw.incident.push_back(record->incident());
    raw.diffracted.push_back(record->diffracted());
  }
  if (raw.count() == 0) torqa::fail(unsuitable_file(file_name));
}

}  // namespace torqaa
