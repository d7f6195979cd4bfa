#include "platform/posix/terminal.hpp"

namespace vel2lis {

void restoreTerminalNow() noexcept {
  leaveAlternateScreenNow();
  leaveRawModeNow();
}

}  // namespace vel2lis
