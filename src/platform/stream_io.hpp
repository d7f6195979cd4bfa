// The console and keyboard when standard output or input is not a terminal:
// a plain UTF-8 transcript of the screen, and keys read as bytes.
#pragma once

#include <string>

#include "platform/byte_keyboard.hpp"
#include "platform/console.hpp"

namespace vel2lis {

// A console drawn as UTF-8 text on a descriptor, held back until a flush
// (before every key wait) or until 64 KiB have gathered.
class DescriptorConsole : public Console {
 public:
  void flush() override;
  // The report goes to standard error, where the system shows failures.
  void reportFatal(std::string_view report) noexcept override;

 protected:
  DescriptorConsole(int descriptor, std::string_view lineBreak) : fd_(descriptor), lineBreak_(lineBreak) {}
  void drawGlyphs(std::string_view bytes) override;
  void drawLineBreak() override { pending_ += lineBreak_; }
  // Writes what is held back, as far as the descriptor takes it.
  void writePending() noexcept;

  const int fd_;
  std::string pending_;

 private:
  const std::string_view lineBreak_;
};

// Each screen line ends with "\n" where the 80-column screen breaks it; no
// escape sequence is ever written. Clearing the screen only ends a partly
// written line.
class TranscriptConsole final : public DescriptorConsole {
 public:
  explicit TranscriptConsole(int descriptor) : DescriptorConsole(descriptor, "\n") {}
  ~TranscriptConsole() override { writePending(); }

  void setMode() override {}
  void setColourLevel(int, int, int, int) override {}
  void restoreMode() noexcept override { writePending(); }
  void clearScreen() override;
  void selectSlot(int) override {}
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
