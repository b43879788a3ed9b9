// Absorption-correction run - command line, banner, switch report, the three files and the
// order of the steps, callable in-process with the output stream as a parameter.
#include "torqaa/torqaa_run.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>

#include "common/atomic_file.hpp"
#include "common/command_switch.hpp"
#include "common/fixed_format.hpp"
#include "common/program_error.hpp"
#include "torqaa/absorption_model.hpp"
#include "torqaa/corrected_reflections.hpp"
#include "torqaa/direction_cosines.hpp"
#include "torqaa/reflection_input.hpp"

namespace torqaa {

namespace {

const char* const kBadCommandLine = " ** Bad command line **";

// Every command-line fault ends the run through this one message, whether the line is too long, a
// switch is unknown or a switch value cannot be read.
[[noreturn]] void bad_command_line() { torqa::fail(kBadCommandLine); }

[[noreturn]] void cannot_open(const std::string& file_name) { torqa::fail(" ** Cannot open file " + file_name + " **"); }

// A switch value that is missing or cannot be read is a bad command line.
float real_value(const torqa::CommandSwitch& command_switch) {
  // The finite test is made after narrowing to float, so a value that a double can hold but a
  // float cannot (for example 1e39) becomes infinite and is rejected like an unreadable one.
  const auto value = torqa::switch_real(command_switch);
  if (!value || !std::isfinite(static_cast<float>(*value))) bad_command_line();
  return static_cast<float>(*value);
}

std::int32_t int_value(const torqa::CommandSwitch& command_switch) {
  // A value outside the 32-bit range, such as -e3000000000, is a bad command line rather than
  // being truncated.
  const auto value = torqa::switch_int(command_switch);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
    bad_command_line();
  }
  return static_cast<std::int32_t>(*value);
}

void print_fatal(std::ostream& out, const torqa::ProgramError& error) {
  // The main message is followed by any lines the error carries, and the whole report is framed by
  // blank lines.
  out << "\n" << error.what() << "\n";
  for (const std::string& line : error.lines_after()) out << line << "\n";
  out << "\n";
}

}  // namespace

// Only arguments that begin with '-' and the last argument are joined; any other argument is
// skipped without a message. Each kept argument is first cut to 80 characters.
std::string join_command_line(const std::vector<std::string>& arguments) {
  std::string joined(static_cast<size_t>(kCommandLineLength), ' ');
  size_t p = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i].substr(0, static_cast<size_t>(kCommandLineLength));
    if (!(argument.rfind('-', 0) == 0 || i + 1 == arguments.size())) continue;
    for (char c : argument) {
      if (c == ' ') continue;
      // Position 79 is never written, so the line always ends in a blank. A single 79-character
      // argument just fits, and one more character anywhere ends the run.
      if (p + 1 > static_cast<size_t>(kCommandLineLength - 1)) bad_command_line();
      joined[p++] = c;
    }
    // The blank-filled string supplies the separator. An argument made only of blanks still
    // advances p by one, which gives an extra blank that parsing skips.
    ++p;  // one blank between arguments
  }
  return joined;
}

CommandLine parse_command_line(const std::string& joined) {
  CommandLine command_line;
  size_t i = 0;
  while (i < joined.size()) {
    if (static_cast<unsigned char>(joined[i]) <= static_cast<unsigned char>(' ')) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < joined.size() && static_cast<unsigned char>(joined[i]) > static_cast<unsigned char>(' ')) ++i;
    const std::string token = joined.substr(start, i - start);
    // A token that is not a switch becomes the stem, and a later such token replaces an earlier
    // one.
    const auto command_switch = torqa::read_switch(token);
    if (!command_switch) {
      command_line.stem = token;
      continue;
    }
    TorqaaSettings& s = command_line.settings;
    switch (command_switch->letter) {
      case 't': s.t = real_value(*command_switch); break;
      case 'u': s.u = real_value(*command_switch); break;
      case 'e': s.even_order = int_value(*command_switch); break;
      case 'o': s.odd_order = int_value(*command_switch); break;
      default: bad_command_line();  // a lone "-" too
    }
  }
  return command_line;
}

void print_banner(std::ostream& out) {
  out << "\n"
      << " TORQAA-97 - Release 97-2 - Apply \"absorption corrections\" by fitting the\n"
      << " observed to the calculated diffraction intensities.\n"
      << "  \n"
      << " \n"
      << " \n"
      << " \n";
}

void print_switch_report(std::ostream& out, const TorqaaSettings& settings) {
  out << "\n Command line switches set or assumed (must be given before filename):\n\n";
  // without_blanks drops the field padding, so the default t = 5 prints as "-t5.0" and u = 0 as
  // "-u0.000".
  out << " " << torqa::without_blanks("-t" + torqa::format_fixed(settings.t, 5, 1))
      << " I/sigma threshold for reflections used in parameter determination\n";
  out << " " << torqa::without_blanks("-u" + torqa::format_fixed(settings.u, 8, 3))
      << " delta(U)/lambda^2 where delta-U is effectively added to all U\n";
  out << " -e" << torqa::format_int(settings.even_order, 1)
      << " highest even order for spherical harmonic functions (0,2,4,6 or 8)\n";
  out << " -o" << torqa::format_int(settings.odd_order, 1)
      << " highest odd order for spherical harmonic functions (1,3,5 or 7)\n";
}

int torqaa_main(const std::vector<std::string>& arguments, std::ostream& out) {
  std::string joined;
  try {
    // A command line that is too long is reported before the banner, so that run prints no banner.
    joined = join_command_line(arguments);
  } catch (const torqa::ProgramError& error) {
    print_fatal(out, error);
    return 1;
  }
  print_banner(out);
  try {
    const CommandLine command_line = parse_command_line(joined);
    if (command_line.stem.empty()) torqa::fail(" ** No filename specified on command line **");
    const TorqaaSettings& settings = command_line.settings;
    const std::string raw_name = command_line.stem + ".raw";
    const std::string fcf_name = command_line.stem + ".fcf";
    const std::string hkl_name = command_line.stem + ".hkl";

    // Both input files must open before the result writer is set up, and the raw file is checked
    // first, so its name is reported when both are missing.
    std::ifstream raw_file(raw_name);
    if (!raw_file.is_open()) cannot_open(raw_name);
    std::ifstream fcf_file(fcf_name);
    if (!fcf_file.is_open()) cannot_open(fcf_name);
    // The corrected file replaces name.hkl only when it is complete; until then, and after a
    // failed run, the old name.hkl (often the data of the refinement itself) stays intact.
    torqa::AtomicFileSet result;
    torqa::AtomicFileWriter& hkl_file = result.add(hkl_name);
    if (!hkl_file.is_open()) cannot_open(hkl_name);

    // The switch report appears only after all three files have opened.
    print_switch_report(out, settings);

    FcfOperators operators;
    FcfReflections fcf_reflections;
    // The operators and the merged Fc^2 list must exist before the raw file is read, because each
    // raw record's key and partner come from them.
    read_fcf_reflections(fcf_file, fcf_name, settings.t, operators, fcf_reflections);
    fcf_file.close();

    RawReflections raw;
    read_raw_reflections(raw_file, raw_name, settings.t, operators, fcf_reflections, raw);
    // The transform found by the cosine check is used only by the output pass.
    const CosineCheckResult check = check_direction_cosines(raw, raw_name, out);
    const TransmissionFit fit = fit_absorption_model(raw, settings.odd_order, settings.even_order, raw_name, out);
    // The raw stream, still open, is handed on to the output pass, which reads the raw file again
    // for the indices, sigmas and batches that the first pass did not keep.
    write_corrected_reflections(raw_file, hkl_file.stream(), raw_name, hkl_name, settings.u, check.transform, fit, out);
    raw_file.close();
    // A failed commit names the files that were not put back.
    if (!result.commit()) torqa::fail(" ** Cannot write file " + hkl_name + " **", result.not_put_back());
    return 0;
  } catch (const torqa::ProgramError& error) {
    print_fatal(out, error);
    return 1;
  }
}

}  // namespace torqaa
