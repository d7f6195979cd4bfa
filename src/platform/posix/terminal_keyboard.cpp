#include "platform/terminal_keyboard.hpp"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/failure.hpp"
#include "console/line_editor.hpp"
#include "console/terminal_screen.hpp"
#include "platform/breaks.hpp"
#include "platform/descriptor_io.hpp"

namespace vel2lis {

namespace {

// What a signal handler needs to give the terminal's settings back.
struct SavedSettings {
  std::atomic<bool> raw{false};
  int fd = -1;
  termios cooked{};
};
SavedSettings gSaved;

}  // namespace

void leaveRawModeNow() noexcept {
  if (gSaved.raw.exchange(false)) ::tcsetattr(gSaved.fd, TCSANOW, &gSaved.cooked);
}

TerminalKeyboard::TerminalKeyboard(int descriptor, Console& echo, TerminalConsole* editor)
    : fd_(descriptor), echo_(echo), editor_(editor) {
  termios cooked{};
  if (::tcgetattr(fd_, &cooked) < 0) return;
  termios raw = cooked;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_cflag |= CS8;
  // Ctrl-C still asks for a break; Ctrl-Z and Ctrl-\ are only keys, so the
  // program is never stopped or killed with the terminal in raw mode.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gSaved.cooked = cooked;
  gSaved.fd = fd_;
  if (::tcsetattr(fd_, TCSANOW, &raw) == 0) {
    gSaved.raw = true;
    raw_ = true;
  }
}

int TerminalKeyboard::next(int timeoutMs) {
  if (!queued_.empty()) {
    const unsigned char byte = queued_.front();
    queued_.pop_front();
    return byte;
  }
  for (;;) {
    if (!waitUntilReadable(fd_, timeoutMs)) return -1;
    unsigned char bytes[64];
    const ssize_t got = readRetrying(fd_, reinterpret_cast<char*>(bytes), sizeof bytes);
    if (got <= 0) throw KeysExhausted();  // the terminal hung up
    queued_.insert(queued_.end(), bytes + 1, bytes + got);
    return bytes[0];
  }
}

}  // namespace vel2lis
