/*
 * Break signals are only recorded, for ordinary code to ask after, while fatal ones give the
 * terminal back inside the handler and then end the process.
 */
#include "platform/signals.hpp"

#include <signal.h>

#include <initializer_list>

namespace vel2lis {

namespace {

volatile sig_atomic_t gBreakSignal = 0;
void (*gRestoreTerminal)() noexcept = nullptr;

extern "C" void onBreak(int signal) {
  // The first break is kept; later ones do not replace it.
  if (gBreakSignal == 0) gBreakSignal = signal;
}

// The signal is blocked while its handler runs, so the one raised here takes effect on return.
extern "C" void onFatalSignal(int signal) {
  if (gRestoreTerminal != nullptr) gRestoreTerminal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key wait must wake up
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void installSignalHandlers(void (*restoreTerminal)() noexcept) {
  gRestoreTerminal = restoreTerminal;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) handle(signal, onBreak);
  for (const int signal : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) handle(signal, onFatalSignal);
  ::signal(SIGPIPE, SIG_IGN);
}

int pendingBreakSignal() noexcept { return gBreakSignal; }

}  // namespace vel2lis
