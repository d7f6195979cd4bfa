#include "platform/terminal_keyboard.hpp"

#include "console/line_editor.hpp"
#include "console/terminal_screen.hpp"

namespace vel2lis {

TerminalKeyboard::~TerminalKeyboard() { restoreMode(); }

void TerminalKeyboard::restoreMode() noexcept {
  if (raw_) leaveRawModeNow();
  raw_ = false;
}

// Sequences that name no known key are swallowed, and the wait goes on.
std::string TerminalKeyboard::waitKey() {
  echo_.flush();
  for (;;) {
    std::string key = decodeKey(*this);
    if (!key.empty()) return key;
  }
}

// A screen that became plain (its window too small) has no row to edit on.
std::string TerminalKeyboard::readLine() {
  if (editor_ != nullptr && editor_->showsFullScreen()) return editLineOnScreen(*this, *editor_);
  return typeLineOnPlainScreen(*this, echo_);
}

}  // namespace vel2lis
