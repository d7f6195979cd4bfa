#include "platform/posix/terminal.hpp"

#include <sys/ioctl.h>

namespace vel2lis {

void restoreTerminalNow() noexcept {
  leaveAlternateScreenNow();
  leaveRawModeNow();
}

bool windowHoldsTheScreen(int descriptor) noexcept {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) return true;
  return size.ws_col >= Console::columns && size.ws_row >= 25;
}

}  // namespace vel2lis
