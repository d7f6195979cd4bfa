// How numbers, dates and times are written on the console, in the log and in
// the output's title line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace vel2lis {

// " 812 ": a sign position, the digits, one space.
std::string consoleNumber(std::int64_t value);
// "812": the digits alone.
std::string countDigits(std::int64_t value);
// "03-07-2026": month, day, year.
std::string dateText(const LocalTime& time);
// "23:59:59"; hundredths of 50 or more round up, and the hours never wrap.
std::string timeText(const LocalTime& time);

// The command-line tail as a name: leading spaces removed, a to z upper-cased,
// cut at a carriage return.
std::string commandLineName(std::string_view tail);

// A name as it may reach a terminal or a log: every control byte (below
// 0x20, 0x7F, and the UTF-8 form of U+0080 to U+009F) written as \xNN, so
// that a name can neither colour the terminal nor start a line of its own.
std::string visibleName(std::string_view name);

// The name typed at the prompt, or nothing when the line must be typed again
// (something other than blanks after the name).
struct PromptedName {
  bool accepted = false;
  std::string name;
};
PromptedName parsePromptedName(std::string_view line);

}  // namespace vel2lis
