/*
 * Puts the terminal back on request and keeps a TerminalConsole informed of its window's size.
 * followWindowSize records the screen and descriptor, and resized later reads them during a key
 * wait, outside the signal handler.
 */
#include "platform/terminal.hpp"

#include <sys/ioctl.h>

#include <optional>

#include "platform/breaks.hpp"

namespace vel2lis {

void restoreTerminalNow() noexcept {
  leaveAlternateScreenNow();
  leaveRawModeNow();
}

namespace {

// The window's size; nothing when the terminal does not tell it.
std::optional<winsize> windowSize(int descriptor) noexcept {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return size;
}

TerminalConsole* gFollowingScreen = nullptr;
int gFollowedDescriptor = -1;

void resized() {
  if (const std::optional<winsize> size = windowSize(gFollowedDescriptor)) {
    gFollowingScreen->windowResized(size->ws_col, size->ws_row);
  }
}

}  // namespace

bool windowHoldsTheScreen(int descriptor) noexcept {
  const std::optional<winsize> size = windowSize(descriptor);
  // An unknown size counts as large enough.
  return !size || (size->ws_col >= Console::columns && size->ws_row >= 25);
}

void followWindowSize(TerminalConsole& screen, int descriptor) {
  // resized uses both globals unchecked, so they are set before it is registered; the screen must
  // outlive every later key wait.
  gFollowingScreen = &screen;
  gFollowedDescriptor = descriptor;
  if (const std::optional<winsize> size = windowSize(descriptor)) screen.setWindowRows(size->ws_row);
  followWindowResizes(resized);
}

}  // namespace vel2lis
