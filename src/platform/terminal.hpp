// The console and keyboard on a Linux terminal: the screen, the keys, and
// the one call that gives the terminal back from a signal handler.
#pragma once

#include "platform/terminal_keyboard.hpp"
#include "console/terminal_screen.hpp"

namespace vel2lis {

// Async-signal-safe: leaves the alternate screen and raw mode at once.
void restoreTerminalNow() noexcept;

// Whether the terminal's window holds the program's 80 columns and 25 rows;
// true when the terminal does not tell its size.
bool windowHoldsTheScreen(int descriptor) noexcept;

// Has the screen follow the size of the window of descriptor's terminal.
void followWindowSize(TerminalConsole& screen, int descriptor);

}  // namespace vel2lis
