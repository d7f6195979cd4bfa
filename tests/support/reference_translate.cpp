/*
 * Translates one line byte by byte, writing each token as it comes, and runs either this walk or
 * one of the window scans into a TranslatedLine so that their results can be compared.
 * translateWith sets the starting position, picks the walk and flushes the recorder at the end.
 * The walk and the code translators it calls share the state's position and token.
 */
#include "reference_translate.hpp"

#include "convert/messages.hpp"
#include "base/failure.hpp"

namespace vel2lis::testkit {

namespace {

// An escape is a backslash and the byte's decimal value, so 0x97 gives \151; 0xA8 shares the one
// of 0xA9, and a backslash is doubled. An empty result means the byte has no escape.
std::string_view escapeOf(unsigned char byte) {
  switch (byte) {
    case 0x97: return "\\151";
    case 0xD7: return "\\215";
    case 0xA8:
    case 0xA9: return "\\169";
    case 0x1B: return "\\27";
    case 0x24: return "\\36";
    case 0x5C: return "\\\\";
    default: return {};
  }
}

}  // namespace

void referenceTranslateLine(ConversionState& state, TranslationTarget& target) {
  for (;;) {
    ++state.position;
    if (state.position > static_cast<std::int32_t>(state.currentLine.size())) {
      target.writeOutput("\r\n");
      return;
    }
    // The position counts from 1 and was raised before this read: starting at 0 reads the first
    // byte, starting at 1 passes over it.
    const auto byte = static_cast<unsigned char>(state.currentLine[static_cast<std::size_t>(state.position - 1)]);
    state.token.assign(1, static_cast<char>(byte));
    Outcome outcome = Outcome::writeToken;
    if (byte == 0x0D) {
      target.writeOutput("\r\n");
      outcome = Outcome::writeNothing;
    } else if (byte == 0x0C) {
      target.showNotice(text::slotBookmark, text::bookmarkNotice, &state.bookmarkNoticeShown);
      ++state.bookmarkCount;
      state.token = "\\p";
    } else if (!escapeOf(byte).empty()) {
      state.token = escapeOf(byte);
    } else if (byte == '#') {
      // The token already holds the byte itself, so an outcome of writeToken with the token left
      // alone writes the plain character.
      outcome = translateHashCode(state, target);
    } else if (byte == '&' && state.position <= 2) {
      outcome = translateAmpersandCode(state, target);
    }
    if (outcome == Outcome::writeToken) target.writeOutput(state.token);
  }
}

namespace {

SimdForm formOf(Scan scan) {
  switch (scan) {
    case Scan::sse2Masks: return SimdForm::sse2;
    case Scan::avx2Masks: return SimdForm::avx2;
    default: return SimdForm::plain;
  }
}

}  // namespace

std::vector<Scan> windowScans() {
  std::vector<Scan> scans;
  for (const Scan scan : {Scan::plainMasks, Scan::sse2Masks, Scan::avx2Masks}) {
    if (processorHas(formOf(scan))) scans.push_back(scan);
  }
  return scans;
}

const char* nameOf(Scan scan) {
  switch (scan) {
    case Scan::reference: return "reference";
    case Scan::plainMasks: return "plain masks";
    case Scan::sse2Masks: return "SSE2 masks";
    case Scan::avx2Masks: return "AVX2 masks";
  }
  return "?";
}

void translateWith(Scan scan, TranslatedLine& result, std::string_view line) {
  result.state.currentLine = line;
  result.state.position = (!line.empty() && line.front() == ' ') ? 1 : 0;
  try {
    if (scan == Scan::reference) {
      referenceTranslateLine(result.state, result.recorder);
    } else {
      translateLineWith(formOf(scan), result.state, result.recorder);
    }
  } catch (const Failure&) {
    result.failed = true;
  }
  // Outside the try block, so that bytes still buffered when a Failure was thrown reach the output
  // too.
  result.recorder.flush();
}

}  // namespace vel2lis::testkit
