// Instructions of the data-preparation run - reading the keyword lines and checking and setting
// up the run from them: data-set combination, storage, cell, space group, wavelength, RIP.
#include "torqac/instructions.hpp"

#include <cmath>
#include <cstdlib>

#include "common/free_format.hpp"
#include "common/program_error.hpp"
#include "common/search_limits.hpp"
#include "common/text_lines.hpp"
#include "common/unit_cell.hpp"
#include "torqac/cell_lattice.hpp"
#include "torqac/fa_instruction_file.hpp"
#include "torqac/space_group.hpp"

namespace torqac {

namespace {

std::string bad_or_missing(std::string_view keyword) {
  return " ** Bad or missing " + std::string(keyword) + " instruction **";
}

// One number filling the slot's first item, inside [low, high].
std::optional<float> read_bounded(std::string_view text, float low, float high) {
  auto v = read_free_numbers(text, 1);
  if (!v || (*v)[0] < low || (*v)[0] > high) return std::nullopt;
  return (*v)[0];
}

// A number as the search's instruction reader reads it: sign, digits and a decimal point,
// no exponent (which it would read as a second number).
std::optional<float> plain_decimal(std::string_view item) {
  size_t digits = 0, points = 0;
  for (size_t j = (item[0] == '-' || item[0] == '+') ? 1 : 0; j < item.size(); ++j) {
    if (item[j] >= '0' && item[j] <= '9') {
      ++digits;
    } else if (item[j] == '.' && points == 0) {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  const float value = std::strtof(std::string(item).c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The values of a keyword copied into the search's instruction file: finite plain numbers,
// as many and as large as the search accepts.
bool acceptable_search_values(int keyword, std::string_view slot) {
  struct Rule {
    int keyword;
    size_t fewest, most;
  };
  static constexpr Rule kRules[] = {{kFind, 1, 2}, {kShel, 2, 2}, {kMind, 0, 2},
                                    {kEsel, 0, 2}, {kDsul, 1, 2}, {kNtry, 1, 1}};
  const Rule* rule = nullptr;
  for (const Rule& r : kRules) {
    if (r.keyword == keyword) rule = &r;
  }
  if (rule == nullptr) return true;
  const std::vector<std::string_view> items = torqa::split_items(slot);
  // A blank slot is no instruction: the search's default stands.
  if (items.empty()) return true;
  if (items.size() < rule->fewest || items.size() > rule->most) return false;
  std::vector<float> values;
  for (std::string_view item : items) {
    auto v = plain_decimal(item);
    if (!v) return false;
    values.push_back(*v);
  }
  if (keyword == kFind) {
    if (std::fabs(values[0]) < 0.5f) return false;
    for (float v : values) {
      if (std::fabs(v) > torqa::kMaxSearchCount) return false;
    }
  }
  if (keyword == kDsul) {
    for (float v : values) {
      if (v < 0.1f) return false;
    }
    if (values[0] > torqa::kMaxSearchCount) return false;
    // The pair's bond lies within a cell.
    if (values.size() == 2 && !(values[1] < torqa::kMaxCellEdge)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<float>> read_free_numbers(std::string_view text, int n) {
  std::vector<std::string_view> items = torqa::split_items(text);
  if (static_cast<int>(items.size()) < n) return std::nullopt;
  std::vector<float> values;
  for (int i = 0; i < n; ++i) {
    auto v = torqa::read_free_real(items[static_cast<size_t>(i)]);
    if (!v || !std::isfinite(static_cast<float>(*v))) return std::nullopt;
    values.push_back(static_cast<float>(*v));
  }
  return values;
}

void read_instruction_line(TorqacRun& run, std::string line) {
  if (!line.empty() && line[0] == '#') return;
  size_t bang = line.find('!');
  if (bang != std::string::npos) std::fill(line.begin() + static_cast<std::ptrdiff_t>(bang), line.end(), ' ');
  if (line.size() < 80) line.resize(80, ' ');
  // The keyword runs to the first blank; a line that starts with a blank is not an instruction.
  size_t p = line.find(' ');
  if (p == std::string::npos || p == 0) return;
  for (size_t i = 0; i < p; ++i) {
    if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
  }
  if (line.compare(0, 3, "REM") == 0) return;
  if (line.compare(0, 5, "SIRAS") == 0) line[4] = ' ';
  if (line.compare(0, 3, "BEF") == 0 || line.compare(0, 3, "AFT") == 0) {
    const char* replacement = line[0] == 'B' ? "NAT" : "RIP";
    std::fill(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(p + 1), ' ');
    line.replace(0, 3, replacement);
  }
  // A slot ends in a blank so that a trailing " -f" is still seen as a switch.
  if (line.back() != ' ') line += ' ';

  const std::string_view keyword(line.data(), 4);
  int k = 0;
  for (int i = 1; i <= kKeywordCount; ++i) {
    if (kKeywordTable[static_cast<size_t>(i)] == keyword) k = i;
  }
  if (k == 0) torqa::fail(bad_or_missing(keyword));
  if (run.slots.given(k)) torqa::fail(" ** Repeated " + std::string(keyword) + " instruction **");
  std::string& slot = run.slots.text[static_cast<size_t>(k)];
  slot = line;
  slot.replace(0, 4, "    ");

  if (k <= kDataSetCount) run.data_set_mask |= data_set_bit(k);
  if (k == kRip) run.settings.rip_mode = 1;
  if (k == kRipa) run.settings.rip_mode = -1;
  if (k == kRipw) {
    auto w = read_bounded(slot, -0.0001f, 1.0001f);
    if (!w) torqa::fail(bad_or_missing(keyword));
    run.settings.ripw_weight = *w;
  }
  if (k == kDsca) {
    auto f = read_bounded(slot, 0.01f, 100.0f);
    if (!f) torqa::fail(bad_or_missing(keyword));
    run.settings.dsca_factor = *f;
  }
  if (k == kSmad) run.settings.fa_weight = 0.0f;
  if (!acceptable_search_values(k, slot)) torqa::fail(bad_or_missing(keyword));
}

void read_instructions(TorqacRun& run, std::istream& in) {
  std::string line;
  while (torqa::read_line(in, line)) read_instruction_line(run, line);
}

std::optional<std::array<float, 7>> read_cell_constants(std::string_view text) {
  text = text.substr(0, text.find('!'));
  std::array<float, 7> constants{};
  // Seven items are the wavelength and the six constants: a typo in the seventh must not
  // turn the wavelength into an edge.
  if (torqa::split_items(text).size() >= 7) {
    auto seven = read_free_numbers(text, 7);
    if (!seven) return std::nullopt;
    std::copy(seven->begin(), seven->end(), constants.begin());
  } else if (auto six = read_free_numbers(text, 6)) {
    constants[0] = -1.0f;
    std::copy(six->begin(), six->end(), constants.begin() + 1);
  } else {
    return std::nullopt;
  }
  for (int i = 1; i <= 3; ++i) {
    if (constants[static_cast<size_t>(i)] < 0.1f) return std::nullopt;
  }
  for (int i = 4; i <= 6; ++i) {
    if (constants[static_cast<size_t>(i)] < 10.0f) return std::nullopt;
  }
  if (!torqa::cell_constants_in_range(constants[1], constants[2], constants[3], constants[4], constants[5],
                                      constants[6])) {
    return std::nullopt;
  }
  return constants;
}

void set_up_run(TorqacRun& run) {
  TorqacSettings& settings = run.settings;
  const std::optional<Experiment> experiment = form_experiment(run.data_set_mask, settings.rip_mode);
  if (!experiment) torqa::fail(" ** Forbidden input data combination **");
  run.experiment = *experiment;

  // Storage, in millions of reflections; positions must stay within 32-bit integers.
  auto maxm = torqa::read_first_free_int(run.slots.text[kMaxm]);
  settings.maxm = (maxm && *maxm >= 1) ? static_cast<int>(std::min<long long>(*maxm, 1000000)) : 2;
  if (settings.maxm > 2147) torqa::fail(bad_or_missing("MAXM"));
  settings.capacity = static_cast<std::int64_t>(settings.maxm) * 1000000;
  if (!run.data.allocate(settings.capacity)) torqa::fail(kStorageMessage);

  auto constants = read_cell_constants(run.slots.text[kCell]);
  if (!constants) torqa::fail(bad_or_missing("CELL"));
  torqa::UnitCell& cell = run.symmetry.cell;
  cell.wavelength = (*constants)[0];
  cell.a = (*constants)[1];
  cell.b = (*constants)[2];
  cell.c = (*constants)[3];
  cell.alpha = (*constants)[4];
  cell.beta = (*constants)[5];
  cell.gamma = (*constants)[6];
  if (!torqa::complete_unit_cell(cell)) torqa::fail(bad_or_missing("CELL"));

  CellSymmetry& sym = run.symmetry;
  sym.space_group_symbol = run.slots.text[kSpag];
  if (!space_group_operators(sym.space_group_symbol, {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma},
                             sym.space_group)) {
    torqa::fail(bad_or_missing("SPAG"));
  }
  // A cell of another shape than the lattice gives equivalent reflections different d.
  if (!cell_fits_lattice(cell, lattice_shape(sym.space_group.operators))) torqa::fail(bad_or_missing("CELL"));
  // The atoms sought must leave a UNIT count its field can hold.
  if (fa_unit_count(run) > kLargestUnitCount) torqa::fail(bad_or_missing("FIND"));

  if (cell.wavelength <= 0.1f) {
    cell.wavelength = run.slots.text[kSfac].find("BR") != std::string::npos ? 0.92f : 0.98f;
  }

  // DSCA multiplies the native data of SIR and SIRAS, so the derivative's factor is its
  // reciprocal; RIP applies it to the 'after' data as given.
  if (experiment->kind == ExperimentKind::kSir || experiment->kind == ExperimentKind::kSiras) {
    settings.dsca_factor = 1.0f / settings.dsca_factor;
  }
  // RIP reads its 'after' data in the SIR pass; RIPAS reads the native data again in the HREM
  // pass and its 'after' data in the INFL pass.
  if (experiment->kind == ExperimentKind::kRip) {
    run.slots.text[kSir] = run.slots.text[kRip];
  } else if (experiment->kind == ExperimentKind::kRipas) {
    run.slots.text[kHrem] = run.slots.text[kNat];
    run.slots.text[kInfl] = run.slots.text[kRipa];
  }
}

}  // namespace torqac
