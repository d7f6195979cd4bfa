/*
 * Writes pending text ahead of an error line, and clears by ending any begun row.
 */
#include "platform/transcript_console.hpp"

namespace vel2lis {

void TranscriptConsole::tellCause(std::string_view line) {
  writePending();
  writeErrorLine(line);
}

void TranscriptConsole::clearScreen() {
  if (column() > 0) breakLine();
  homeCursor();
}

}  // namespace vel2lis
