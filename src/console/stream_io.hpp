// What every console and keyboard on a byte channel shares: the screen drawn
// as UTF-8 and held back until a wait, keys read as bytes when standard input
// is not a terminal.
#pragma once

#include <chrono>
#include <string>

#include "console/byte_channel.hpp"
#include "console/byte_keyboard.hpp"
#include "console/console.hpp"

namespace vel2lis {

// A console drawn as UTF-8 text on a channel, held back until a flush
// (before every key wait) or until 64 KiB have gathered.
class ChannelConsole : public Console {
 public:
  // A write that fails while a break is pending (a hang-up, a closed pipe)
  // ends the program as that break does; any other failure is a Failure.
  void flush() override;
  // What is held back goes out once kFrameTime has passed since the last
  // write: at most about 20 writes a second, none held longer than that.
  void flushIfDue() override;
  static constexpr std::chrono::milliseconds kFrameTime{50};
  // The report goes where the system shows failures.
  void reportFatal(std::string_view report) noexcept override;

 protected:
  ChannelConsole(ByteChannel& channel, std::string_view lineBreak) : channel_(channel), lineBreak_(lineBreak) {}
  void drawGlyphs(std::string_view bytes) override;
  void drawEncodedGlyphs(std::string_view bytes, std::string_view glyphs) override;
  void drawLineBreak() override { pending_ += lineBreak_; }
  void drawRubOut() override { pending_ += "\b \b"; }
  // Writes what is held back, as far as the channel takes it.
  void writePending() noexcept;
  void writeErrorLine(std::string_view line) noexcept { channel_.writeErrorLine(line); }

  ByteChannel& channel_;
  std::string pending_;

 private:
  const std::string_view lineBreak_;
  std::chrono::steady_clock::time_point lastWritten_ = std::chrono::steady_clock::now();
};

class ChannelKeyboard final : public ByteKeyboard {
 public:
  ChannelKeyboard(Console& echo, ByteChannel& channel) : ByteKeyboard(echo), channel_(channel) {}

 protected:
  int nextByte() override;

 private:
  ByteChannel& channel_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace vel2lis
