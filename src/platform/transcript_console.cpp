#include "platform/transcript_console.hpp"

namespace vel2lis {

void TranscriptConsole::clearScreen() {
  if (column() > 0) breakLine();
  homeCursor();
}

}  // namespace vel2lis
