// Command-line switches - a "-" argument read as a case-folded letter with its value glued on.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace torqa {

// One switch argument: "-M20" is the letter 'm' and the value text "20". A lone "-" has the
// letter '\0'. The value is a view into the argument and lives as long as it.
struct CommandSwitch {
  char letter = '\0';  // folded to lower case
  std::string_view value;
};

// The switch of an argument that begins with "-"; nothing for a file argument.
std::optional<CommandSwitch> read_switch(std::string_view argument);

// The glued value as a whole number or a real, read free-format from its first item (up to
// a comma or a slash). Nothing when the value is empty or cannot be read; each program
// decides whether that is ignored or a bad command line.
std::optional<long long> switch_int(const CommandSwitch& command_switch);
std::optional<double> switch_real(const CommandSwitch& command_switch);

// The argument with its blanks removed (file stems are taken that way).
std::string without_blanks(std::string_view text);

}  // namespace torqa
