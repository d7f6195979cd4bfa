/*
 * Draws a stream of text and escape sequences on a console by means of the Win32 console calls. A
 * descriptor must first be registered, which makes its screen object; later writes find that
 * object in a map and pass their bytes to draw. The reader there turns the bytes into calls back
 * on the same object for text, colours, cursor, erasing and buffer switching. These act on
 * whichever buffer is shown and share the current attributes and the first error. One lock guards
 * the map and is held for a whole draw.
 */
#include "platform/windows/console_api_screen.hpp"

#include <io.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/windows/wide_text.hpp"

namespace vel2lis {

namespace {

// The program's screen when the console does not tell its window's size.
constexpr SHORT kScreenColumns = 80, kScreenRows = 25;

CONSOLE_SCREEN_BUFFER_INFO bufferInfo(HANDLE buffer) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(buffer, &info);
  return info;
}

// The visible part of a buffer, which the escapes' screen is.
SMALL_RECT windowOf(const CONSOLE_SCREEN_BUFFER_INFO& info) noexcept {
  // A failed query leaves the info zeroed, so Right equals Left and the window becomes columns 0
  // to 79, rows 0 to 24, edges included.
  if (info.srWindow.Right <= info.srWindow.Left) return {0, 0, kScreenColumns - 1, kScreenRows - 1};
  return info.srWindow;
}

}  // namespace

ConsoleApiScreen::ConsoleApiScreen(HANDLE console) : reader_(*this), user_(console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // If the query fails, both keep their initial 0x07. The own attributes stay fixed from here on;
  // the others follow colours().
  if (::GetConsoleScreenBufferInfo(console, &info)) ownAttributes_ = attributes_ = info.wAttributes;
}

// Closes the program's buffer if it is shown; the user's handle is not owned and stays open.
ConsoleApiScreen::~ConsoleApiScreen() { alternateScreen(false); }

DWORD ConsoleApiScreen::draw(std::string_view bytes) {
  error_ = 0;
  reader_.read(bytes);
  return error_;
}

void ConsoleApiScreen::failed() noexcept {
  // The first error wins, though later calls still run. A write that succeeds with nothing put may
  // leave no system error, so a write fault stands in and draw cannot return 0.
  if (error_ == 0) error_ = ::GetLastError() != 0 ? ::GetLastError() : ERROR_WRITE_FAULT;
}

void ConsoleApiScreen::text(std::string_view utf8) {
  const std::wstring wide = widened(utf8);
  std::size_t done = 0;
  while (done < wide.size()) {
    // 40000 units go out as 16384, 16384 and 7232 when each part is taken whole.
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
    DWORD put = 0;
    // Nothing put counts as a failure, or the loop would never end.
    if (!::WriteConsoleW(shownBuffer(), wide.data() + done, part, &put, nullptr) || put == 0) return failed();
    done += put;
  }
}

void ConsoleApiScreen::colours(int foreground, int background) {
  const int front = foreground == kConsoleOwnColour ? (ownAttributes_ & 0x0F) : foreground;
  const int back = background == kConsoleOwnColour ? (ownAttributes_ & 0xF0) >> 4 : background;
  // Foreground is the low four bits, background the next four: 7 on 1 gives 0x17.
  attributes_ = static_cast<WORD>(front | back << 4);
  if (!::SetConsoleTextAttribute(shownBuffer(), attributes_)) failed();
}

void ConsoleApiScreen::moveCursor(int columns, int rows) {
  const CONSOLE_SCREEN_BUFFER_INFO info = bufferInfo(shownBuffer());
  const SMALL_RECT window = windowOf(info);
  COORD to = info.dwCursorPosition;
  to.X = static_cast<SHORT>(std::clamp<int>(to.X + columns, window.Left, window.Right));
  to.Y = static_cast<SHORT>(std::clamp<int>(to.Y + rows, window.Top, window.Bottom));
  if (!::SetConsoleCursorPosition(shownBuffer(), to)) failed();
}

void ConsoleApiScreen::cursorUp(int rows) { moveCursor(0, -rows); }

void ConsoleApiScreen::cursorForward(int columns) { moveCursor(columns, 0); }

void ConsoleApiScreen::cursorTo(int row, int column) {
  const SMALL_RECT window = windowOf(bufferInfo(shownBuffer()));
  // Rows and columns count from 1, inside the window: with Top 100, row 3 is buffer row 102.
  const COORD to{static_cast<SHORT>(std::min<int>(window.Left + column - 1, window.Right)),
                 static_cast<SHORT>(std::min<int>(window.Top + row - 1, window.Bottom))};
  if (!::SetConsoleCursorPosition(shownBuffer(), to)) failed();
}

void ConsoleApiScreen::erase(EraseArea area) {
  const CONSOLE_SCREEN_BUFFER_INFO info = bufferInfo(shownBuffer());
  const SMALL_RECT window = windowOf(info);
  const int width = window.Right - window.Left + 1;
  COORD from = info.dwCursorPosition;
  // The rest of the cursor's row: at column 70 of 80, 10 cells. Below the cursor at row 20 with
  // Bottom 24, four full rows more make 330.
  int cells = width - (from.X - window.Left);
  if (area == EraseArea::wholeScreen) {
    from = COORD{window.Left, window.Top};
    cells = width * (window.Bottom - window.Top + 1);
  } else if (area == EraseArea::belowCursor) {
    cells += width * (window.Bottom - from.Y);
  }
  // A cursor right of the window gives a negative number, which would turn into a huge unsigned
  // count.
  const DWORD count = static_cast<DWORD>(std::max(cells, 0));
  DWORD done = 0;
  if (!::FillConsoleOutputCharacterW(shownBuffer(), L' ', count, from, &done) ||
      !::FillConsoleOutputAttribute(shownBuffer(), attributes_, count, from, &done)) {
    failed();
  }
}

// The program's buffer is as large as the window, so that it scrolls at the
// window's bottom row; it does not wrap by itself, as the screen sends a line
// break after a row filled to the last column.
void ConsoleApiScreen::alternateScreen(bool shown) {
  // Makes a repeated request harmless, and the destructor's call too when no buffer is shown.
  if (shown == (alternate_ != INVALID_HANDLE_VALUE)) return;
  if (!shown) {
    ::SetConsoleActiveScreenBuffer(user_);
    ::CloseHandle(alternate_);
    alternate_ = INVALID_HANDLE_VALUE;
    return;
  }
  const SMALL_RECT window = windowOf(bufferInfo(user_));
  const HANDLE buffer = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return;  // drawn over the user's screen instead
  const COORD size{static_cast<SHORT>(window.Right - window.Left + 1),
                   static_cast<SHORT>(window.Bottom - window.Top + 1)};
  const SMALL_RECT ownWindow{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
  ::SetConsoleWindowInfo(buffer, TRUE, &ownWindow);  // first, as no buffer may be smaller than its window
  ::SetConsoleScreenBufferSize(buffer, size);
  ::SetConsoleMode(buffer, ENABLE_PROCESSED_OUTPUT);
  ::SetConsoleTextAttribute(buffer, attributes_);
  if (!::SetConsoleActiveScreenBuffer(buffer)) {
    ::CloseHandle(buffer);
    return;
  }
  // Set only once the buffer is active, so after a failure drawing goes on in the user's.
  alternate_ = buffer;
}

namespace {

// One screen for each console descriptor drawn so; the lock keeps the
// writes of a console-event thread apart from the program's.
std::mutex gScreensLock;
std::map<int, std::unique_ptr<ConsoleApiScreen>> gScreens;

HANDLE consoleOf(int descriptor) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  DWORD mode = 0;
  // The mode is not used: the call succeeds only on a console handle.
  return ::GetConsoleMode(handle, &mode) ? handle : INVALID_HANDLE_VALUE;
}

}  // namespace

bool drawThroughConsoleCalls(int descriptor) noexcept {
  const HANDLE console = consoleOf(descriptor);
  if (console == INVALID_HANDLE_VALUE) return false;
  try {
    std::lock_guard lock(gScreensLock);
    // A repeated request keeps the existing screen with its buffer and colours.
    if (!gScreens[descriptor]) gScreens[descriptor] = std::make_unique<ConsoleApiScreen>(console);
    return true;
  } catch (...) {
    return false;
  }
}

bool drawsThroughConsoleCalls(int descriptor) noexcept {
  std::lock_guard lock(gScreensLock);
  return gScreens.contains(descriptor);
}

void stopDrawingThroughConsoleCalls(int descriptor) noexcept {
  std::lock_guard lock(gScreensLock);
  // Destroying the screen brings the user's buffer back; an unregistered descriptor changes
  // nothing.
  gScreens.erase(descriptor);
}

DWORD drawThroughConsoleCalls(int descriptor, std::string_view bytes) noexcept {
  try {
    std::lock_guard lock(gScreensLock);
    // For an unregistered descriptor at() throws, which is returned as the error below.
    return gScreens.at(descriptor)->draw(bytes);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace vel2lis
