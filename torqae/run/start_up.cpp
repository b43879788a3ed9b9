// Start-up of torqae - banner, command line, usage text, file lines and the parameter summary.
#include "torqae/run/start_up.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "common/banner_box.hpp"
#include "common/command_switch.hpp"
#include "common/fixed_format.hpp"
#include "common/numeric.hpp"

namespace torqae {

namespace {

constexpr std::string_view kLetters = "bcdefghijlmnqrsvwxz";
constexpr std::string_view kIntegerLetters = "hjlmx";

void apply_alone(SwitchSettings& s, char letter) {
  switch (letter) {
    case 'b': s.b = kDefaultB; break;
    case 'h': s.h = kAllSites; break;
    case 'i': s.i = true; break;
    case 'j': s.j = 1; break;
    case 'f': s.f = true; break;
    case 'n': s.n = true; break;
    case 'x': s.x = 1; break;
    case 'z': s.z = true; break;
    default: break;
  }
}

// The solvent is a fraction of the cell, less than all of it (a -s65 meant as 65 % is none),
// and the crossover region a fraction of the pixels, none to all of them.
bool solvent_fraction_in_range(float s) { return s >= 0.0f && s < 1.0f; }
bool crossover_fraction_in_range(float c) { return c >= 0.0f && c <= 1.0f; }

// A glued value that cannot be read is ignored without a message; a real value beyond single
// precision (no finite setting), or a fraction outside its range, makes the command line bad:
// false.
bool apply_value(SwitchSettings& s, const torqa::CommandSwitch& sw) {
  const char letter = sw.letter;
  if (kIntegerLetters.find(letter) != std::string_view::npos) {
    auto v = torqa::switch_int(sw);
    if (!v) return true;
    std::int32_t value = torqa::int_trunc(static_cast<double>(*v));
    switch (letter) {
      case 'h': s.h = value; break;
      case 'j': s.j = value; break;
      case 'l': s.l = value; break;
      case 'm': s.m = value; break;
      case 'x': s.x = value; break;
      default: break;
    }
    return true;
  }
  auto v = torqa::switch_real(sw);
  if (!v) return true;
  if (!std::isfinite(*v) || std::fabs(*v) > std::numeric_limits<float>::max()) return false;
  float value = static_cast<float>(*v);
  if (letter == 's' && !solvent_fraction_in_range(value)) return false;
  if (letter == 'c' && !crossover_fraction_in_range(value)) return false;
  switch (letter) {
    case 'b': s.b = value; break;
    case 'c': s.c = value; break;
    case 'd': s.d = value; break;
    case 'e': s.e = value; break;
    case 'g': s.g = value; break;
    case 'q': s.q = value; break;
    case 'r': s.r = value; break;
    case 's': s.s = value; break;
    case 'v': s.v = value; break;
    case 'w': s.w = value; break;
    default: break;  // f, i, n and z ignore a value
  }
  return true;
}

bool ends_with(const std::string& name, std::string_view tail) {
  return name.size() >= 5 && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

namespace {

// Applies the switches and collects the file arguments (at most two); false for a bad
// command line.
bool read_arguments(const std::vector<std::string>& args, SwitchSettings& switches, std::vector<std::string>& names) {
  for (const std::string& arg : args) {
    if (auto sw = torqa::read_switch(arg)) {
      if (sw->letter == '\0' || sw->letter == ' ' || kLetters.find(sw->letter) == std::string_view::npos) return false;
      apply_alone(switches, sw->letter);
      // A value must follow the letter directly.
      if (!sw->value.empty() && sw->value[0] != ' ' && !apply_value(switches, *sw)) return false;
      continue;
    }
    // A file argument ends at its first blank.
    std::string name = arg.substr(0, arg.find(' '));
    if (names.size() == 2 || name.empty() || name.size() > kMaxFileArgument) return false;
    names.push_back(name);
  }
  return true;
}

// The input mode from the file arguments: the first names a phase file (.phi), a CIF file
// (.fcf) or a stem, the second (if any) the FA data. With FA data the revised sites are
// wanted by default; without, -b is a bad command line, and so are two equal arguments.
bool choose_mode(const std::vector<std::string>& names, CommandLine& c) {
  const std::string& xx = names[0];
  bool phi = ends_with(xx, ".phi");
  bool fcf = ends_with(xx, ".fcf");
  if (names.size() == 1) {
    if (b_is_set(c.switches)) return false;
    c.mode = phi ? InputMode::phase_file : fcf ? InputMode::cif : InputMode::single_stem;
    return true;
  }
  c.mode = phi ? InputMode::phase_file_with_fa : fcf ? InputMode::cif_with_fa : InputMode::normal;
  if ((c.mode == InputMode::phase_file_with_fa || c.mode == InputMode::cif_with_fa) && !b_is_set(c.switches)) {
    c.switches.b = kDefaultB;
  }
  return names[0] != names[1];
}

// Whether every value line and count of the parameter summary that this run prints can show
// its value in its fixed field (no asterisks).
bool summary_shows_every_value(const SwitchSettings& s, InputMode mode);

// The stem (the first argument without its .phi or .fcf), the output stem (with _i when the
// substructure is inverted) and the listing.
void name_files(const std::vector<std::string>& names, CommandLine& c) {
  const std::string& xx = names[0];
  c.files.first_argument = xx;
  if (names.size() == 2) c.files.second_argument = names[1];
  const bool from_phases = c.mode != InputMode::single_stem && c.mode != InputMode::normal;
  c.files.stem = from_phases ? xx.substr(0, xx.size() - 4) : xx;
  c.files.output_stem = c.switches.i ? c.files.stem + "_i" : c.files.stem;
  c.files.listing = c.files.output_stem + ".lst";
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  std::vector<std::string> names;
  if (!read_arguments(args, c.switches, names)) {
    c.outcome = CommandLineOutcome::bad;
  } else if (names.empty()) {
    c.outcome = CommandLineOutcome::usage_only;
  } else if (!choose_mode(names, c) || !summary_shows_every_value(c.switches, c.mode)) {
    c.outcome = CommandLineOutcome::bad;
  } else {
    name_files(names, c);
  }
  return c;
}

std::vector<std::string> banner_lines(const torqa::LocalTime& start) {
  constexpr int kBoxWidth = 68;
  return {"",
          torqa::box_rule(kBoxWidth),
          torqa::box_line("  +  TORQAE  -  PHASING AND DENSITY MODIFICATION  -  Version 2006/3", kBoxWidth),
          torqa::box_line("  +  Started at " + torqa::box_date(start), kBoxWidth),
          torqa::box_rule(kBoxWidth),
          ""};
}

const std::vector<std::string>& usage_lines() {
  static const std::vector<std::string> lines = {
      " TORQAE has following modes of action (xx and yy are filename stems):",
      "",
      " torqae xx [reads xx.hkl and xx.ins, phases from atoms]",
      " torqae xx yy [normal mode: reads xx.hkl, yy.hkl, yy.res]",
      " torqae xx.phi [reads xx.phi, xx.hkl, xx.ins]",
      " torqae xx.fcf [reads only xx.fcf]",
      " torqae xx.phi yy [reads xx.phi, xx.hkl, xx.ins, yy.hkl]",
      " torqae xx.fcf yy [reads xx.fcf, yy.hkl, yy.res]",
      "",
      " xx.hkl contains native data, yy.hkl contains FA and alpha and should have",
      " been created using TORQAC or MUNDAL. xx.phi has .phs format but only the",
      " starting phases are read from it; if a .phi file is read, the cell and",
      " symmetry are read from xx.ins and the native F-values are read from xx.hkl.",
      " xx.fcf (from a TORQAL structure refinement) provides cell, symmetry and",
      " starting phases. The output phases are written to xx.phs, the log file is",
      " written to xx.lst and, if -b is set, improved substructure phases are",
      " output to xx.pha and revised heavy atoms to xx.hat.",
      "",
      " The first two modes provide density modification starting from atoms or",
      " phases, the third and fourth modes are for phase extension, the fifth is",
      " an inverse cross-Fourier for finding heavy atoms for a second derivative",
      " with the same origin as the first, and the last mode is useful to confirm",
      " the heavy atom substructure from the final refined phases. For these last",
      " two modes, the phases for the inverse Fourier are phi(nat)-alpha, where ",
      " phi(nat) may be refined (-m etc.) and alpha is taken from yy.hkl.",
      "",
      " TORQAE normally requires a few command line switches, e.g.",
      "",
      " torqae xx yy -m20 -s0.45 -h8 -b",
      "",
      " would do 20 cycles density modification with a solvent content of 0.45,",
      " phasing from the first 8 heavy atoms in the yy.res file assuming that they",
      " are also present in the native structure (-h8) and then use the modified",
      " density to generate improved heavy atoms (-b). The switch -i may be added",
      " to invert the substructure (and if necessary the space group), this writes",
      " xx_i.phs instead of xx.phs etc., and so may be run in parallel. The new",
      " switch -e may be used to extrapolate the data to the specified resolution",
      " (the 'free lunch algorithm'); -e1.0 can produce spectacular results, but",
      " since a large number of cycles is required (-m400) and the 'contrast' and",
      " 'connectivity' become unreliable, it is best to establish the substructure",
      " enantiomorph without -e first. The current values of all parameters are",
      " output at the start of the torqae output, the default values will rarely",
      " need changing.",
      "",
      "",
      " " + std::string(78, '='),
      "",
  };
  return lines;
}

namespace {

using Lines = std::vector<std::string>;

// Where the cell, symmetry, phases and data come from in each mode; the listing copy of the
// CIF mode with FA data leaves out the DelF line.
void add_input_file_lines(Lines& out, const CommandLine& c, bool for_listing) {
  const RunFiles& f = c.files;
  const std::string& xx = f.stem;
  const std::string& yy = f.second_argument;
  switch (c.mode) {
    case InputMode::single_stem:
      out.push_back(" Cell, symmetry and heavy atoms from:  " + xx + ".ins");
      out.push_back(" Native data from:  " + xx + ".hkl");
      break;
    case InputMode::normal:
      out.push_back(" Cell, symmetry and heavy atoms from:  " + yy + ".res");
      out.push_back(" DelF from:  " + yy + ".hkl");
      out.push_back(" Native data from:  " + xx + ".hkl");
      break;
    case InputMode::phase_file:
      out.push_back(" Cell and symmetry only from:  " + xx + ".ins");
      out.push_back(" Phases from:  " + f.first_argument);
      out.push_back(" Native data from:  " + xx + ".hkl");
      break;
    case InputMode::cif:
      out.push_back(" Cell, symmetry, data and phases from:  " + f.first_argument);
      break;
    case InputMode::phase_file_with_fa:
      out.push_back(" Cell and symmetry only from:  " + xx + ".ins");
      out.push_back(" Phases from:  " + f.first_argument);
      out.push_back(" DelF from:  " + yy + ".hkl");
      break;
    case InputMode::cif_with_fa:
    case InputMode::cif_with_fa_and_sites:
      out.push_back(" Cell, symmetry, data and phases from:  " + f.first_argument);
      if (!for_listing) out.push_back(" DelF from:  " + yy + ".hkl");
      break;
  }
}

void add_output_file_lines(Lines& out, const RunFiles& f, bool revised_sites) {
  out.push_back(" Listing file:  " + f.listing);
  out.push_back(" Phase output file: " + f.output_stem + ".phs");
  if (revised_sites) {
    out.push_back(" Revised heavy atom sites: " + f.output_stem + ".hat");
    out.push_back(" Revised heavy atom phases: " + f.output_stem + ".pha");
  }
}

// The on/off switches, each as set or NOT SET; some only in the modes they act in.
void add_flag_lines(Lines& out, const SwitchSettings& s, InputMode mode) {
  const bool from_atoms = mode == InputMode::single_stem || mode == InputMode::normal;
  if (from_atoms || mode == InputMode::phase_file) {
    out.push_back(s.f ? " -f read F instead of intensity from native .hkl file"
                      : " -f NOT SET: read intensity not F from native .hkl file");
  }
  if (from_atoms) {
    out.push_back(s.i ? " -i invert HA structure (and space group)" : " -i NOT SET: no structure inversion");
  }
  if (mode == InputMode::normal) {
    out.push_back(s.n ? " -n do not resolve 2-fold ambiguity" : " -n NOT SET: resolve 2-fold ambiguity if SAD or SIR");
    if (s.h >= kAllSites) {
      out.push_back(" -h heavy atoms present in native - use all");
    } else if (s.h >= 1) {
      out.push_back(" -h heavy atoms present in native - use first" + torqa::format_int(s.h, 5));
    } else if (s.h == 0) {
      out.push_back(" -h NOT SET: heavy atoms not present in native");
    }
    if (!b_is_set(s)) out.push_back(" -b NOT SET: do not output revised heavy atom sites and phases");
  }
  out.push_back(s.z ? " -z do not sharpen density maps" : " -z NOT SET: sharpen density maps");
  if (s.j == 0) out.push_back(" -j NOT SET: do not output pseudo-free CC except at end");
  if (s.e < 0.0f) out.push_back(" -e NOT SET: fill in missing data up to maximum resolution + 0.2 Angstroms");
}

// A value line: the switch, its value in six columns and what it means.
std::string real_value_line(char letter, float value, int decimals, std::string_view meaning) {
  return std::string(" -") + letter + torqa::format_fixed(value, 6, decimals) + "  " + std::string(meaning);
}

std::string int_value_line(char letter, std::int32_t value, std::string_view meaning) {
  return std::string(" -") + letter + torqa::format_int(value, 6) + "  " + std::string(meaning);
}

// The switches with values; the listing copy of the -j line has one blank less.
void add_value_lines(Lines& out, const SwitchSettings& s, std::int64_t capacity, bool for_listing) {
  out.push_back(real_value_line('d', s.d, 3, "high resolution limit to be applied to input data"));
  if (s.e >= 0.0f) out.push_back(real_value_line('e', s.e, 3, "high resolution limit for data extrapolation"));
  out.push_back(int_value_line('m', s.m, "cycles of density modification"));
  if (s.j > 0) {
    out.push_back(" -j" + torqa::format_int(s.j, 6) + (for_listing ? " " : "  ") +
                  "output pseudo-free CC before every Nth cycle");
  }
  out.push_back(real_value_line('s', s.s, 3, "solvent fraction"));
  out.push_back(real_value_line('c', s.c, 3, "fraction of pixels in crossover region"));
  out.push_back(real_value_line('g', s.g, 3, "solvent gamma flipping factor"));
  out.push_back(real_value_line('v', s.v, 3, "low density reduction factor"));
  out.push_back(real_value_line('w', s.w, 3, "weight for retained experimental phases"));
  out.push_back(real_value_line('r', s.r, 2, "map resolution (multiplies maximum indices)"));
  if (b_is_set(s)) {
    out.push_back(real_value_line('b', s.b, 1, "extra B for revised heavy atom sites"));
    out.push_back(real_value_line('q', s.q, 1, "minimum height/sigma for revised heavy atom sites"));
  }
  out.push_back(int_value_line('l', s.l, "space for" + torqa::format_int(capacity, 9) + " reflections"));
}

// The summary's flag and value lines are built as the run would print them; their texts hold
// no asterisk, so one marks a value too wide for its field. A value on a line the run does not
// print (e below 0, j of 0 or below, b and q while b is not set, h outside the normal mode)
// is not judged.
bool summary_shows_every_value(const SwitchSettings& s, InputMode mode) {
  Lines lines;
  add_flag_lines(lines, s, mode);
  add_value_lines(lines, s, column_capacity(s.l), false);
  for (const std::string& line : lines) {
    if (line.find('*') != std::string::npos) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> file_and_summary_lines(const CommandLine& c, std::int64_t capacity, bool for_listing) {
  Lines out;
  add_input_file_lines(out, c, for_listing);
  add_output_file_lines(out, c.files, b_is_set(c.switches));
  out.push_back("");
  out.push_back(" Summary of parameters to be employed:");
  out.push_back("");
  add_flag_lines(out, c.switches, c.mode);
  out.push_back("");
  add_value_lines(out, c.switches, capacity, for_listing);
  out.push_back("");
  return out;
}

}  // namespace torqae
