#include "platform/breaks.hpp"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "base/failure.hpp"

namespace vel2lis {

namespace {

// A reader gone from the pipe the screen is written to is a break too: the
// program ends with what it converted kept, as it does when the terminal
// hangs up, instead of dying in the middle of a write.
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Every other signal whose default action ends the program (the real-time
// signals too, below).
constexpr int kFatalSignals[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
    SIGTRAP,   SIGIO,   SIGPWR,  SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Set by the handler on whichever thread the system picks, read by the
// thread that converts: a lock-free atomic, safe in a handler and between
// threads alike (a volatile flag is neither between threads).
std::atomic<int> gBreakSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t gResized = 0;
void (*gRestoreTerminal)() noexcept = nullptr;
void (*gOnResize)() = nullptr;

extern "C" void onBreak(int signal) {
  int none = 0;
  gBreakSignal.compare_exchange_strong(none, signal);
}

extern "C" void onWindowResized(int) { gResized = 1; }

extern "C" void onFatalSignal(int signal) {
  if (gRestoreTerminal != nullptr) gRestoreTerminal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void handle(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;  // no SA_RESTART for breaks: a blocked key wait must wake up
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void installSignalHandlers(void (*restoreTerminal)() noexcept) {
  gRestoreTerminal = restoreTerminal;
  for (const int signal : kBreakSignals) handle(signal, onBreak);
  // A limit on file size then shows as a full disk (EFBIG) and is recovered
  // from like one, instead of ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  // With no terminal to put back, a fatal signal's default action does all
  // there is to do: its forty-odd handlers would only cost system calls.
  if (restoreTerminal == nullptr) return;
  for (const int signal : kFatalSignals) handle(signal, onFatalSignal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) handle(signal, onFatalSignal);
}

int pendingBreakSignal() noexcept { return gBreakSignal.load(); }

// SIGWINCH stays blocked in every thread (the ones started later inherit
// the mask) but in the key wait, which alone takes it.
void followWindowResizes(void (*onResize)()) {
  gOnResize = onResize;
  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  ::sigprocmask(SIG_BLOCK, &resize, nullptr);
  handle(SIGWINCH, onWindowResized, SA_RESTART);
}

bool waitUntilReadable(int fd, int timeoutMs) {
  // The break signals stay blocked between the check and the wait, and
  // ppoll unblocks them atomically, so none can slip in between.
  sigset_t breaks, previous;
  sigemptyset(&breaks);
  for (const int signal : kBreakSignals) sigaddset(&breaks, signal);
  ::sigprocmask(SIG_BLOCK, &breaks, &previous);
  sigset_t waitingMask = previous;
  sigdelset(&waitingMask, SIGWINCH);
  timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
  pollfd waiting{fd, POLLIN, 0};
  int ready = -1;
  while (gBreakSignal.load() == 0) {
    ready = ::ppoll(&waiting, 1, timeoutMs < 0 ? nullptr : &limit, &waitingMask);
    if (ready >= 0 || errno != EINTR) break;
    if (gResized != 0 && gOnResize != nullptr) {
      gResized = 0;
      gOnResize();
    }
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (const int signal = gBreakSignal.load()) throw BreakRequest(signal);
  return ready != 0;
}

}  // namespace vel2lis
