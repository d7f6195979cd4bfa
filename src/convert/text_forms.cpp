/*
 * Turns numbers, dates and times into fixed text forms, and typed or given names into names that
 * can be used or shown. The functions share no state and each builds a new string.
 */
#include "convert/text_forms.hpp"

#include <cstdio>

namespace vel2lis {

std::string consoleNumber(std::int64_t value) {
  std::string text(value < 0 ? "-" : " ");
  // Negated as unsigned, since the lowest 64-bit value has no positive counterpart and negating it
  // signed would overflow.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

std::string countDigits(std::int64_t value) { return std::to_string(value); }

namespace {

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string dateText(const LocalTime& time) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", time.year);
  return twoDigits(time.month) + "-" + twoDigits(time.day) + "-" + year;
}

std::string timeText(const LocalTime& time) {
  int seconds = time.hour * 3600 + time.minute * 60 + time.second;
  // Rounding the total seconds lets the carry run through minutes and hours: 23:59:59 with 50
  // hundredths gives 24:00:00.
  if (time.hundredths >= 50) ++seconds;
  return twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string commandLineName(std::string_view tail) {
  tail = tail.substr(0, tail.find('\r'));
  const std::size_t first = tail.find_first_not_of(' ');
  std::string name(first == tail.npos ? std::string_view() : tail.substr(first));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

namespace {

constexpr std::string_view kBlanks = " \t\n";

bool onlyBlanks(std::string_view text) { return text.find_first_not_of(kBlanks) == text.npos; }

}  // namespace

PromptedName parsePromptedName(std::string_view line) {
  const std::size_t start = line.find_first_not_of(kBlanks);
  if (start == line.npos) return {true, {}};
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    const std::size_t close = line.find('"');
    // A quote left open takes the rest of the line, trailing blanks included.
    if (close == line.npos) return {true, std::string(line)};
    return {onlyBlanks(line.substr(close + 1)), std::string(line.substr(0, close))};
  }
  // Without quotes a comma ends the name, and nothing may follow it.
  const std::size_t comma = line.find(',');
  // Without a comma the count is npos, so the whole line is taken. "A,B" yields the name "A" but
  // is not accepted.
  std::string_view name = line.substr(0, comma);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  return {comma == line.npos, std::string(name)};
}

namespace {

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string visibleName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0u;
    // Both bytes are escaped and the second is skipped: C2 9B becomes \xc2\x9b. A C2 at the end of
    // the name sees next as 0 and is kept as it is, like other bytes from 0x80 up.
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // a C1 control in UTF-8
      appendEscape(shown, byte);
      appendEscape(shown, static_cast<unsigned char>(next));
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      appendEscape(shown, byte);
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace vel2lis
