// What every console and keyboard on a descriptor shares: the screen drawn
// as UTF-8 and held back until a wait, keys read as bytes when standard input
// is not a terminal, and the one write-all helper.
#pragma once

#include <chrono>
#include <string>

#include "platform/byte_keyboard.hpp"
#include "platform/console.hpp"

namespace vel2lis {

// A console drawn as UTF-8 text on a descriptor, held back until a flush
// (before every key wait) or until 64 KiB have gathered.
class DescriptorConsole : public Console {
 public:
  // A write that fails while a break is pending (a hang-up, a closed pipe)
  // ends the program as that break does; any other failure is a Failure.
  void flush() override;
  // What is held back goes out once kFrameTime has passed since the last
  // write: at most about 20 writes a second, none held longer than that.
  void flushIfDue() override;
  static constexpr std::chrono::milliseconds kFrameTime{50};
  // The report goes to standard error, where the system shows failures.
  void reportFatal(std::string_view report) noexcept override;

 protected:
  DescriptorConsole(int descriptor, std::string_view lineBreak) : fd_(descriptor), lineBreak_(lineBreak) {}
  void drawGlyphs(std::string_view bytes) override;
  void drawEncodedGlyphs(std::string_view bytes, std::string_view glyphs) override;
  void drawLineBreak() override { pending_ += lineBreak_; }
  void drawRubOut() override { pending_ += "\b \b"; }
  // Writes what is held back, as far as the descriptor takes it.
  void writePending() noexcept;
  // A line on standard error, as far as it takes it.
  static void writeErrorLine(std::string_view line) noexcept;

  const int fd_;
  std::string pending_;

 private:
  const std::string_view lineBreak_;
  std::chrono::steady_clock::time_point lastWritten_ = std::chrono::steady_clock::now();
};

class DescriptorKeyboard final : public ByteKeyboard {
 public:
  DescriptorKeyboard(Console& echo, int descriptor) : ByteKeyboard(echo), fd_(descriptor) {}

 protected:
  int nextByte() override;

 private:
  int fd_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace vel2lis
