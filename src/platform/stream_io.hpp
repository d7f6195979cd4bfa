// The console and keyboard when standard output or input is not a terminal:
// a plain UTF-8 transcript of the screen, and keys read as bytes.
#pragma once

#include <string>

#include "platform/byte_keyboard.hpp"
#include "platform/console.hpp"

namespace vel2lis {

// Each screen line ends with "\n" where the 80-column screen breaks it; no
// escape sequence is ever written. Clearing the screen only ends a partly
// written line.
class TranscriptConsole final : public Console {
 public:
  explicit TranscriptConsole(int descriptor) : fd_(descriptor) {}
  ~TranscriptConsole() override;

  void setMode() override {}
  void setColourLevel(int, int, int, int) override {}
  void restoreMode() noexcept override;
  void clearScreen() override;
  void selectSlot(int) override {}
  void flush() override;
  void reportFatal(std::string_view report) noexcept override;

 protected:
  void drawGlyphs(std::string_view bytes) override;
  void drawLineBreak() override;

 private:
  int fd_;
  std::string pending_;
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

// Writes every byte, retrying after interruptions; false when it cannot.
bool writeFully(int descriptor, std::string_view bytes) noexcept;

}  // namespace vel2lis
