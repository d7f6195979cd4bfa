// Break requests: SIGINT, SIGTERM, SIGHUP and SIGPIPE are caught and
// remembered; the program ends at its next safe point, or at once when the
// screen it writes to has gone with the signal. Every other signal whose
// default action ends the program first puts the terminal back the way it
// was, then ends it as that signal does.
#pragma once

#include "platform/interrupts.hpp"

namespace vel2lis {

// Installs the handlers; restoreTerminal is called (async-signal-safely)
// before the program dies of a fatal signal. Null: no terminal to restore,
// and fatal signals keep their default action.
void installSignalHandlers(void (*restoreTerminal)() noexcept);
int pendingBreakSignal() noexcept;
// A change of the window's size (SIGWINCH) is taken only while a key is
// awaited, where onResize is then called, outside the signal handler.
void followWindowResizes(void (*onResize)());

// Waits until fd has bytes (true) or timeoutMs passed (false; -1 waits
// forever). A break request, even one that arrived just before the wait,
// ends the wait with BreakRequest.
bool waitUntilReadable(int fd, int timeoutMs);

class SignalInterrupts final : public Interrupts {
 public:
  int pendingBreak() const noexcept override { return pendingBreakSignal(); }
};

}  // namespace vel2lis
