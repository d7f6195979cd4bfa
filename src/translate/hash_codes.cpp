#include <string>

#include "translate/notice_texts.hpp"
#include "base/failure.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kLinkMark = "#L";

Outcome characterCodeEscape(TranslationState& state) {
  // The three characters after #C are consumed whatever they hold.
  const double value = readNumber(piece(state.currentLine, state.position + 2, 3));
  state.token = "\\";
  appendMagnitudeText(state.token, value);
  state.position += 4;
  return Outcome::writeToken;
}

// Fixed tokens are written as they stand, without going through token.
Outcome writeFixed(TranslationState& state, TranslationTarget& target, std::string_view fixedToken) {
  target.writeOutput(fixedToken);
  state.position += 1;
  return Outcome::writeNothing;
}

Outcome fontCode(TranslationState& state, TranslationTarget& target, char codeLetter) {
  static constexpr std::string_view kFonts[] = {
      "\xA8"
      "F0",
      "\xA8"
      "F1",
      "\xA8"
      "F2"};
  return writeFixed(state, target, kFonts[codeLetter - '1']);
}

// Drops the hyperlink and its text up to the first "#L" after the opening one.
Outcome removeHyperlink(TranslationState& state, TranslationTarget& target) {
  state.linkStart = state.position;
  target.showNotice(text::slotUnsupported, text::hyperlinkNotice, &state.hyperlinkNoticeShown);
  state.position += 2;
  const std::string_view line = state.currentLine;
  const auto searchFrom = static_cast<std::size_t>(state.position - 1);
  const std::size_t closing = searchFrom <= line.size() ? line.find(kLinkMark, searchFrom) : line.npos;
  if (closing == line.npos) throw Failure(FailureKind::invalidArgument, "hyperlink #L not closed on its line");
  state.position = static_cast<std::int32_t>(closing + 2);  // on the closing "L"
  // The entry is put together in token, whose storage is reused.
  state.token = text::hyperlinkRemoved;
  state.token += piece(line, state.linkStart, state.position - state.linkStart + 1);
  target.writeLogLine(state.token);
  state.token.clear();
  return Outcome::writeNothing;
}

Outcome styleSwitch(TranslationState& state, TranslationTarget& target) {
  static constexpr std::string_view kStyles[] = {"\xA8S0", "\xA8S1"};
  state.styleToggle = 1 - state.styleToggle;
  target.writeStyleSwitch(kStyles[state.styleToggle]);
  state.position += 1;
  return Outcome::writeNothing;
}

}  // namespace

Outcome translateHashCode(TranslationState& state, TranslationTarget& target) {
  const std::string_view codeLetter = piece(state.currentLine, state.position + 1, 1);
  // The code letter is read as a number first: "%" then fails, as a type
  // mark with no number before it, and the digits 1 to 3 are font codes.
  switch (codeLetter.empty() ? '\0' : codeLetter[0]) {
    case 'C': return characterCodeEscape(state);
    case '1':
    case '2':
    case '3': return fontCode(state, target, codeLetter[0]);
    case '%':
      readNumber(codeLetter);  // throws
      break;
    case 'L': return removeHyperlink(state, target);
    case 'W': return writeFixed(state, target, "\xA8W1");
    case 'U':
    case 'N': return styleSwitch(state, target);
    case '#': return writeFixed(state, target, "#");
    default: break;
  }
  return reportUnrecognisedCode(state, target, '#', codeLetter);
}

}  // namespace vel2lis
