// Break requests on Windows: Ctrl-C and Ctrl-Break are the interrupt
// (SIGINT, 2), a closed console window, a log-off or a shutdown the hang-up
// (SIGHUP, 1), so that both programs end with the same statuses as on Linux.
#include <io.h>
#include <windows.h>

#include <atomic>

#include "base/failure.hpp"
#include "platform/breaks.hpp"
#include "platform/windows/file_handles.hpp"

namespace vel2lis {

namespace {

constexpr int kInterrupt = 2;
constexpr int kHangUp = 1;

std::atomic<int> gBreakSignal{0};
void (*gRestoreTerminal)() noexcept = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  const int signal = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? kInterrupt : kHangUp;
  int none = 0;
  gBreakSignal.compare_exchange_strong(none, signal);
  cancelConsoleRead();
  if (signal == kHangUp) {
    // The system ends the process once this returns: leave the program
    // time to close its files and put the console back.
    if (gRestoreTerminal != nullptr) gRestoreTerminal();
    ::Sleep(4000);
  }
  return TRUE;
}

// Whether a handle has something to read: a console's input events, a pipe's
// bytes; a file always has (its end, at least).
bool readable(HANDLE handle) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
  if (::GetFileType(handle) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return true;  // closed: its end
    return available > 0;
  }
  return true;
}

}  // namespace

void installSignalHandlers(void (*restoreTerminal)() noexcept) {
  gRestoreTerminal = restoreTerminal;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int pendingBreakSignal() noexcept { return gBreakSignal.load(); }

bool waitUntilReadable(int fd, int timeoutMs) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    if (const int signal = gBreakSignal.load()) throw BreakRequest(signal);
    if (readable(handle)) return true;
    const ULONGLONG waited = ::GetTickCount64() - start;
    if (timeoutMs >= 0 && waited >= static_cast<ULONGLONG>(timeoutMs)) return false;
    // Console events and pipes have no wait that a break ends: look again
    // every few milliseconds.
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
      ::WaitForSingleObject(handle, 10);
    } else {
      ::Sleep(5);
    }
  }
}

}  // namespace vel2lis
