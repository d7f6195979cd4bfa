// Readable, stable names for the rows of table tests: what a row prints as
// in test listings, with control and non-ASCII bytes as \xNN.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vel2lis::testkit {

inline std::string printable(std::string_view text, std::size_t limit = 40) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text.substr(0, limit)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  if (text.size() > limit) shown += "...";
  return shown;
}

}  // namespace vel2lis::testkit
