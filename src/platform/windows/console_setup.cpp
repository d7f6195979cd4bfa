// The standard streams and the console as the programs find them: binary
// streams, a NUL device in place of a missing one, and the console's modes
// and code pages saved at the start and put back on every way out.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/standard_streams.hpp"
#include "platform/terminal.hpp"
#include "console/terminal_screen.hpp"

namespace vel2lis {

namespace {

struct SavedConsole {
  std::atomic<bool> saved{false};
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  bool hasInputMode = false;
  bool hasOutputMode = false;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
};
SavedConsole gConsole;

void saveConsole() noexcept {
  gConsole.input = ::GetStdHandle(STD_INPUT_HANDLE);
  gConsole.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  gConsole.hasInputMode = ::GetConsoleMode(gConsole.input, &gConsole.inputMode) != 0;
  gConsole.hasOutputMode = ::GetConsoleMode(gConsole.output, &gConsole.outputMode) != 0;
  if (!gConsole.hasOutputMode) {
    gConsole.output = ::GetStdHandle(STD_ERROR_HANDLE);
    gConsole.hasOutputMode = ::GetConsoleMode(gConsole.output, &gConsole.outputMode) != 0;
  }
  gConsole.inputCodePage = ::GetConsoleCP();
  gConsole.outputCodePage = ::GetConsoleOutputCP();
  gConsole.saved = true;
  std::atexit([] { restoreTerminalNow(); });
}

}  // namespace

void openMissingStandardDescriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) == -1 || ::_get_osfhandle(fd) == -2) {
      const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (opened >= 0 && opened != fd) {
        ::_dup2(opened, fd);
        ::_close(opened);
      }
    }
    ::_setmode(fd, _O_BINARY);
  }
  saveConsole();
}

void restoreTerminalNow() noexcept {
  leaveAlternateScreenNow();
  if (!gConsole.saved.exchange(false)) return;
  if (gConsole.hasInputMode) ::SetConsoleMode(gConsole.input, gConsole.inputMode);
  if (gConsole.hasOutputMode) ::SetConsoleMode(gConsole.output, gConsole.outputMode);
  if (gConsole.inputCodePage != 0) ::SetConsoleCP(gConsole.inputCodePage);
  if (gConsole.outputCodePage != 0) ::SetConsoleOutputCP(gConsole.outputCodePage);
}

bool windowHoldsTheScreen(int descriptor) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  if (!::GetConsoleScreenBufferInfo(console, &info)) return true;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return columns >= Console::columns && rows >= 25;
}

// The console's size is read once, at the start: a window resized later
// keeps the screen as it was drawn.
void followWindowSize(TerminalConsole& screen, int descriptor) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  if (::GetConsoleScreenBufferInfo(console, &info)) screen.setWindowRows(info.srWindow.Bottom - info.srWindow.Top + 1);
}

}  // namespace vel2lis
