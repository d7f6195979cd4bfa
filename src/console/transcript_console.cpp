/*
 * Gathers cleared screens and runs of lines as plain pending bytes, which are written out before
 * any cause goes to standard error.
 */
#include "console/transcript_console.hpp"

namespace vel2lis {

void TranscriptConsole::tellCause(std::string_view line) {
  // Without this, the cause could overtake screen lines still held back.
  writePending();
  writeErrorLine(line);
}

void TranscriptConsole::writeSlottedLines(std::span<const SlottedLine> lines) {
  for (const SlottedLine& line : lines) {
    if (column() != 0 || line.text.empty() || line.text.size() > static_cast<std::size_t>(columns)) {
      writeLine(line.text);
      continue;
    }
    drawEncodedGlyphs(line.text, line.glyphs);  // at the row's start, and it fits
    pending_ += '\n';
  }
}

void TranscriptConsole::clearScreen() {
  if (column() > 0) breakLine();
  homeCursor();
}

}  // namespace vel2lis
