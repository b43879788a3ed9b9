// Command-line switches - a "-" argument read as a case-folded letter with its value glued on.
#include "common/command_switch.hpp"

#include <cctype>

#include "common/free_format.hpp"

namespace torqa {

namespace {

// A free-format value ends at a comma or a slash; what follows is not part of it.
std::string_view first_item(std::string_view text) {
  const size_t end = text.find_first_of(",/");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

std::optional<CommandSwitch> read_switch(std::string_view argument) {
  if (argument.empty() || argument[0] != '-') return std::nullopt;
  CommandSwitch command_switch;
  if (argument.size() >= 2) {
    command_switch.letter = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])));
    command_switch.value = argument.substr(2);
  }
  return command_switch;
}

std::optional<long long> switch_int(const CommandSwitch& command_switch) {
  const std::string_view item = first_item(command_switch.value);
  if (item.empty()) return std::nullopt;
  return read_free_int(item);
}

std::optional<double> switch_real(const CommandSwitch& command_switch) {
  const std::string_view item = first_item(command_switch.value);
  if (item.empty()) return std::nullopt;
  return read_free_real(item);
}

std::string without_blanks(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c != ' ') s.push_back(c);
  }
  return s;
}

}  // namespace torqa
