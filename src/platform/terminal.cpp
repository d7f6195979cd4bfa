/*
 * Leaves the alternate screen first, then raw mode, without throwing.
 */
#include "platform/terminal.hpp"

namespace vel2lis {

void restoreTerminalNow() noexcept {
  leaveAlternateScreenNow();
  leaveRawModeNow();
}

}  // namespace vel2lis
