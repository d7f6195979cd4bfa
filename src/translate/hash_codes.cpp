#include <string>

#include "driver/messages.hpp"
#include "platform/failure.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kLinkMark = "#L";

Outcome characterCodeEscape(ConversionState& state) {
  // The three characters after #C are consumed whatever they hold.
  const double value = readNumber(piece(state.currentLine, state.position + 2, 3));
  state.token = "\\";
  state.token += numberText(value).substr(1);
  state.position += 4;
  return Outcome::writeToken;
}

Outcome fontCode(ConversionState& state, char codeLetter) {
  state.token = "\xA8" "F";
  state.token += static_cast<char>(codeLetter - 1);
  state.position += 1;
  return Outcome::writeToken;
}

// Drops the hyperlink and its text up to the first "#L" after the opening one.
Outcome removeHyperlink(ConversionState& state, TranslationTarget& target) {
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

Outcome styleSwitch(ConversionState& state) {
  state.styleToggle = 1 - state.styleToggle;
  state.position += 1;
  state.token = "\xA8" "S";
  state.token += static_cast<char>('0' + state.styleToggle);
  return Outcome::writeToken;
}

}  // namespace

Outcome translateHashCode(ConversionState& state, TranslationTarget& target) {
  const std::string_view codeLetter = piece(state.currentLine, state.position + 1, 1);
  if (codeLetter == "C") return characterCodeEscape(state);
  const double fontNumber = readNumber(codeLetter);
  if (fontNumber >= 1 && fontNumber <= 3) return fontCode(state, codeLetter[0]);
  if (codeLetter == "L") return removeHyperlink(state, target);
  if (codeLetter == "W") {
    state.token = "\xA8W1";
    state.position += 1;
    return Outcome::writeToken;
  }
  if (codeLetter == "U" || codeLetter == "N") return styleSwitch(state);
  if (codeLetter == "#") {
    state.token = "#";
    state.position += 1;
    return Outcome::writeToken;
  }
  return reportUnrecognisedCode(state, target, '#', codeLetter);
}

}  // namespace vel2lis
