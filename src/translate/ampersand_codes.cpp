/*
 * Translates the codes introduced by an ampersand, chosen by the single character after it.
 * Commands go straight to the target between two marks, alignment codes are dropped with a notice
 * and a log line, and a doubled ampersand is left in state.token for the caller to write, as the
 * returned outcome tells. These branches also move state.position on; a character that fits none
 * of them goes to reportUnrecognisedCode.
 */
#include <string>

#include "translate/notice_texts.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kCommandMark = "\xC6";
constexpr std::string_view kAlignmentCodes = "MLCR\\,;.";

void writeWrappedCommand(TranslationTarget& target, std::string_view command) {
  target.writeOutput(kCommandMark);
  target.writeOutput(command);
  target.writeOutput(kCommandMark);
}

// &E and &P pass the rest of the line on untouched, as one command.
Outcome passLineAsCommand(TranslationState& state, TranslationTarget& target) {
  // Written before position moves, since position marks where the rest begins. It must not exceed
  // the line's length, or substr throws.
  writeWrappedCommand(target, state.currentLine.substr(static_cast<std::size_t>(state.position)));
  state.position = static_cast<std::int32_t>(state.currentLine.size());
  return Outcome::writeNothing;
}

Outcome dropAlignment(TranslationState& state, TranslationTarget& target) {
  const std::string_view remainder = state.currentLine.substr(static_cast<std::size_t>(state.position));
  if (remainder == "M") state.position += 3;
  state.position += 1;
  target.showNotice(text::slotUnsupported, text::layoutNotice, &state.layoutNoticeShown);
  // The entry is put together in token, whose storage is reused.
  state.token = text::layoutRemoved;
  state.token += piece(state.currentLine, state.position, 2);
  target.writeLogLine(state.token);
  // Emptied so that the log text does not linger as if it were output.
  state.token.clear();
  return Outcome::writeNothing;
}

Outcome fixedCommand(TranslationState& state, TranslationTarget& target, std::string_view command) {
  writeWrappedCommand(target, command);
  state.position += 1;
  return Outcome::writeNothing;
}

}  // namespace

Outcome translateAmpersandCode(TranslationState& state, TranslationTarget& target) {
  const std::string_view codeLetter = piece(state.currentLine, state.position + 1, 1);
  if (codeLetter == "E" || codeLetter == "P") return passLineAsCommand(state, target);
  // The size test comes first because an empty piece has no first character to look up.
  if (codeLetter.size() == 1 && kAlignmentCodes.find(codeLetter[0]) != kAlignmentCodes.npos) {
    return dropAlignment(state, target);
  }
  if (codeLetter == "&") {
    state.token = "&";
    state.position += 1;
    return Outcome::writeToken;
  }
  if (codeLetter == "=") return fixedCommand(state, target, "R0,502,159,504");
  if (codeLetter == "-") return fixedCommand(state, target, "L0,503,159,503");
  return reportUnrecognisedCode(state, target, '&', codeLetter);
}

}  // namespace vel2lis
