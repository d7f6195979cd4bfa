/*
 * Compares the whole tail, after its leading spaces, with the exact help and version options, so
 * "--help x" matches neither and counts as a name.
 */
#include "driver/command_line.hpp"

#include "convert/messages.hpp"

namespace vel2lis {

std::optional<std::string_view> informationAsked(std::string_view commandTail) {
  const std::size_t start = commandTail.find_first_not_of(' ');
  const std::string_view asked = start == std::string_view::npos ? std::string_view() : commandTail.substr(start);
  if (asked == "--help" || asked == "-h" || asked == "/?") return text::usage;
  if (asked == "--version") return text::version;
  return std::nullopt;
}

}  // namespace vel2lis
