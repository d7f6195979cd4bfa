// The console when the screen is not a terminal that can take escapes
// (standard output is a pipe or a file, or TERM says the terminal is dumb):
// a plain UTF-8 transcript of the screen.
#pragma once

#include "console/stream_io.hpp"

namespace vel2lis {

// Each screen line ends with "\n" where the 80-column screen breaks it; no
// escape sequence is ever written (a typed byte rubbed out is backspace,
// space, backspace, as plain terminals erase). Clearing the screen only ends
// a partly written line.
class TranscriptConsole final : public ChannelConsole {
 public:
  explicit TranscriptConsole(ByteChannel& channel) : ChannelConsole(channel, "\n") {}
  ~TranscriptConsole() override { writePending(); }

  void setMode() override {}
  void setColourLevel(int, int, int, int) override {}
  void restoreMode() noexcept override { writePending(); }
  void clearScreen() override;
  void selectSlot(int) override {}
  // With no slots to select, a run of lines that each fit a row is their
  // glyphs and line ends, held back as writeLine holds them.
  void writeSlottedLines(std::span<const SlottedLine> lines) override;
  // One line on standard error, after the screen written so far.
  void tellCause(std::string_view line) override;
};

}  // namespace vel2lis
