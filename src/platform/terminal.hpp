// The console and keyboard on a Linux terminal. The 16-colour display
// becomes the alternate screen on a black background, colour slots become
// 24-bit (or nearest 256-colour) foreground colours, and keys are read raw,
// with cursor and function keys decoded into DOS scan codes.
//
// Whatever happens, the terminal is given back as it was found: restore()
// runs at the normal end, and restoreTerminalNow() from a signal handler.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/stream_io.hpp"

namespace vel2lis {

class TerminalConsole final : public DescriptorConsole {
 public:
  TerminalConsole(int descriptor, bool trueColour);
  ~TerminalConsole() override;

  void setMode() override;
  void setColourLevel(int slot, int red, int green, int blue) override;
  void restoreMode() noexcept override;
  void clearScreen() override;
  void selectSlot(int slot) override;
  // Leaves the alternate screen first, so the report stays readable.
  void reportFatal(std::string_view report) noexcept override;

  // For the line editor, which draws the typed text itself.
  void emit(std::string_view escapeOrGlyphs) { pending_ += escapeOrGlyphs; }
  void startEditedLine();
  void endEditedLine(int column, bool alreadyOnNextRow);

  // The escape sequence that draws in the given 0-255 levels.
  static std::string colourEscape(bool foreground, int red, int green, int blue, bool trueColour);
  static int nearest256(int red, int green, int blue);

 private:
  bool trueColour_;
  bool active_ = false;
  std::array<std::string, 16> slotEscapes_{};
};

class TerminalKeyboard final : public Keyboard {
 public:
  // editor is the terminal console when standard output is the same
  // terminal; the typed line is then edited in place.
  TerminalKeyboard(int descriptor, Console& echo, TerminalConsole* editor);
  ~TerminalKeyboard() override;

  std::string waitKey() override;
  std::string readLine() override;
  bool isTerminal() const noexcept override { return true; }

  void restoreMode() noexcept;

 private:
  // The next byte, waiting at most timeoutMs (-1: forever); -1 when none came.
  int readByte(int timeoutMs);
  std::string decodeEscape();
  std::string editLine();
  std::string plainLine();

  int fd_;
  Console& echo_;
  TerminalConsole* editor_;
  bool raw_ = false;
  std::deque<unsigned char> queued_;
};

// Async-signal-safe: leaves the alternate screen and cooked mode at once.
void restoreTerminalNow() noexcept;

}  // namespace vel2lis
