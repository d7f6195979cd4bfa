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

// Fixed tokens are written as they stand, without going through token.
Outcome writeFixed(ConversionState& state, TranslationTarget& target, std::string_view fixedToken) {
  target.writeOutput(fixedToken);
  state.position += 1;
  return Outcome::writeNothing;
}

Outcome fontCode(ConversionState& state, TranslationTarget& target, char codeLetter) {
  static constexpr std::string_view kFonts[] = {"\xA8" "F0", "\xA8" "F1", "\xA8" "F2"};
  return writeFixed(state, target, kFonts[codeLetter - '1']);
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

Outcome styleSwitch(ConversionState& state, TranslationTarget& target) {
  static constexpr std::string_view kStyles[] = {"\xA8S0", "\xA8S1"};
  state.styleToggle = 1 - state.styleToggle;
  return writeFixed(state, target, kStyles[state.styleToggle]);
}

}  // namespace

Outcome translateHashCode(ConversionState& state, TranslationTarget& target) {
  const std::string_view codeLetter = piece(state.currentLine, state.position + 1, 1);
  if (codeLetter == "C") return characterCodeEscape(state);
  const double fontNumber = readNumber(codeLetter);
  if (fontNumber >= 1 && fontNumber <= 3) return fontCode(state, target, codeLetter[0]);
  if (codeLetter == "L") return removeHyperlink(state, target);
  if (codeLetter == "W") return writeFixed(state, target, "\xA8W1");
  if (codeLetter == "U" || codeLetter == "N") return styleSwitch(state, target);
  if (codeLetter == "#") return writeFixed(state, target, "#");
  return reportUnrecognisedCode(state, target, '#', codeLetter);
}

}  // namespace vel2lis
