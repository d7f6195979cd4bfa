/*
 * Converts a log that arrives in pieces of any length. Each piece is joined to the bytes held from
 * the one before, converted as far as its end is certain, and the rest is held again. The last
 * call must be finish, or held bytes are lost.
 */
#include "convert/utf8_log.hpp"

#include "console/cp437.hpp"

namespace vel2lis {

namespace {

// Where the text stops being sure: before a CR or the start of a multi-byte
// character at its end, which the next piece may finish.
std::size_t settledLength(std::string_view text) {
  if (!text.empty() && text.back() == '\r') return text.size() - 1;
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    // Bytes that cannot start a UTF-8 character count as length 1 and are not held. A text ending
    // in E2 82 has length 3 at back 2, so both bytes wait.
    const std::size_t length = byte >= 0xF5 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

void appendUtf8(std::string& out, std::string_view text) {
  while (!text.empty()) {
    if (text.starts_with("\r\n")) {
      // Only the CR goes; the next pass writes the LF.
      text.remove_prefix(1);
      continue;
    }
    const std::size_t sequence = utf8SequenceAt(text);
    if (sequence != 0) {
      out.append(text.substr(0, sequence));
    } else if (static_cast<unsigned char>(text.front()) >= 0x80) {
      out += cp437Glyph(static_cast<unsigned char>(text.front()));
    } else {
      out += text.front();
    }
    text.remove_prefix(sequence != 0 ? sequence : 1);
  }
}

}  // namespace

std::string Utf8LogText::converted(std::string_view cp437) {
  std::string text = held_;
  text += cp437;
  const std::size_t settled = settledLength(text);
  std::string out;
  out.reserve(settled + settled / 8);
  appendUtf8(out, std::string_view(text).substr(0, settled));
  held_ = text.substr(settled);
  return out;
}

std::string Utf8LogText::finish() {
  std::string out;
  appendUtf8(out, held_);
  held_.clear();
  return out;
}

}  // namespace vel2lis
