// Keys read raw from a Linux terminal, with cursor and function keys decoded
// into DOS scan codes. The terminal's own settings come back whatever
// happens: at the normal end, and from a signal handler.
#pragma once

#include <deque>
#include <string>

#include "console/console.hpp"
#include "console/key_decoder.hpp"
#include "console/keyboard.hpp"

namespace vel2lis {

class TerminalConsole;

class TerminalKeyboard final : public Keyboard, private KeyBytes {
 public:
  // editor is the terminal console when standard output is the same
  // terminal and draws the program's screen; the typed line is then edited
  // in place. Otherwise each typed byte is echoed on the console as it comes.
  TerminalKeyboard(int descriptor, Console& echo, TerminalConsole* editor);
  ~TerminalKeyboard() override;

  std::string waitKey() override;
  std::string readLine() override;
  bool isTerminal() const noexcept override { return true; }

  void restoreMode() noexcept;

 private:
  // KeyBytes, over the descriptor and the bytes already read from it.
  int next(int timeoutMs) override;
  void putBack(unsigned char byte) override { queued_.push_front(byte); }

  int fd_;
  Console& echo_;
  TerminalConsole* editor_;
  bool raw_ = false;
  std::deque<unsigned char> queued_;
};

// Async-signal-safe: puts the terminal back in its cooked mode at once.
void leaveRawModeNow() noexcept;

}  // namespace vel2lis
