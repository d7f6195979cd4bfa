#include <algorithm>
#include <array>

#include "driver/messages.hpp"
#include "platform/byte_scan.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kFormFeed = 0x0C;
constexpr std::string_view kPageBreakToken = "\\p";

struct EscapeTable {
  std::array<std::string_view, 256> escape{};

  constexpr EscapeTable() {
    escape[0x97] = "\\151";
    escape[0xD7] = "\\215";
    escape[0xA8] = "\\169";
    escape[0xA9] = "\\169";
    escape[0x1B] = "\\27";
    escape[0x24] = "\\36";
    escape[0x5C] = "\\\\";
  }
};

constexpr EscapeTable kTables;

// The bytes that need more than copying: CR, form feed, the escapes and "#".
using RuleBytes = ByteSet<0x0D, 0x0C, 0x97, 0xD7, 0xA8, 0xA9, 0x1B, 0x24, 0x5C, '#'>;

// The scan's set must name exactly the escape table's bytes besides its own.
constexpr bool ruleBytesMatchTheEscapeTable() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool rule = byte == 0x0D || byte == 0x0C || byte == '#' || !kTables.escape[byte].empty();
    if (rule != RuleBytes::contains(static_cast<unsigned char>(byte))) return false;
  }
  return true;
}
static_assert(ruleBytesMatchTheEscapeTable());

// Writes the run of ordinary bytes that starts at position in one piece and
// leaves position on the next byte that needs a rule (or past the end). An
// "&" needs one only in the first two positions, where it may be a code.
void copyPlainRun(ConversionState& state, TranslationTarget& target) {
  const std::string_view line = state.currentLine;
  const auto start = static_cast<std::size_t>(state.position - 1);
  std::size_t stop = start;
  for (; stop < 2 && stop < line.size(); ++stop) {
    const auto byte = static_cast<unsigned char>(line[stop]);
    if (RuleBytes::contains(byte) || byte == '&') break;
  }
  if (stop >= 2) {
    const char* data = line.data();
    stop = static_cast<std::size_t>(findFirstOf<RuleBytes>(data + std::min(stop, line.size()), data + line.size()) - data);
  }
  if (stop <= start) return;
  target.writeOutput(line.substr(start, stop - start));
  state.position = static_cast<std::int32_t>(stop + 1);
}

// Bytes that stand for themselves or for a fixed token are written straight
// from the line or the table; only the code handlers work through token.
Outcome translateCharacter(ConversionState& state, TranslationTarget& target) {
  const std::string_view line = state.currentLine;
  const auto index = static_cast<std::size_t>(state.position - 1);
  const char character = line[index];
  if (character == kCarriageReturn) {
    target.writeOutput(lineEnd);
    return Outcome::writeNothing;
  }
  if (character == kFormFeed) {
    target.showNotice(text::slotBookmark, text::bookmarkNotice, &state.bookmarkNoticeShown);
    ++state.bookmarkCount;
    target.writeOutput(kPageBreakToken);
    return Outcome::writeNothing;
  }
  const std::string_view escape = kTables.escape[static_cast<unsigned char>(character)];
  if (!escape.empty()) {
    target.writeOutput(escape);
    return Outcome::writeNothing;
  }
  if (character == '#') return translateHashCode(state, target);
  if (character == '&' && state.position <= 2) return translateAmpersandCode(state, target);
  target.writeOutput(line.substr(index, 1));
  return Outcome::writeNothing;
}

}  // namespace


Outcome reportUnrecognisedCode(ConversionState& state, TranslationTarget& target, char introducer,
                               std::string_view codeLetter) {
  // The message is put together in token, whose storage is reused.
  std::string& message = state.token;
  message = text::unknownCodeStart;
  message += introducer;
  message += codeLetter;
  message += text::unknownCodeEnd;
  target.showNotice(text::slotError, message, nullptr);
  target.writeLogLine(message);
  state.token.assign(1, introducer);
  return Outcome::writeToken;
}

void translateLine(ConversionState& state, TranslationTarget& target) {
  const auto length = static_cast<std::int32_t>(state.currentLine.size());
  for (;;) {
    ++state.position;
    copyPlainRun(state, target);
    if (state.position > length) {
      target.writeOutput(lineEnd);
      return;
    }
    if (translateCharacter(state, target) == Outcome::writeToken) target.writeOutput(state.token);
  }
}

}  // namespace vel2lis
