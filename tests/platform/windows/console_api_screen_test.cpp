// The screen on a console that refuses escapes, drawn through the console's
// calls and read back from the console's cells: glyphs, the nearest of its
// 16 colours, the cursor moves of the line editor, the program's own buffer
// shown while the screen is, and the user's one given back. These tests need
// a console: tools/test-windows runs them in one (a pseudo-terminal).
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "platform/descriptor_io.hpp"
#include "console/terminal_screen.hpp"
#include "platform/windows/console_api_screen.hpp"
#include "platform/descriptor_channel.hpp"

namespace vel2lis {
namespace {

constexpr SHORT kColumns = 80, kRows = 25;

// A screen buffer of the test's own, as a descriptor drawn through the
// console's calls.
class ConsoleBuffer {
 public:
  ConsoleBuffer() {
    buffer_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE) return;
    const SMALL_RECT window{0, 0, kColumns - 1, kRows - 1};
    ::SetConsoleWindowInfo(buffer_, TRUE, &window);
    ::SetConsoleScreenBufferSize(buffer_, COORD{kColumns, kRows});
    ::SetConsoleTextAttribute(buffer_, 0x07);
    ::SetConsoleActiveScreenBuffer(buffer_);
    descriptor_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(buffer_), 0);
  }
  ~ConsoleBuffer() {
    stopDrawingThroughConsoleCalls(descriptor_);
    if (descriptor_ >= 0) ::_close(descriptor_);
  }
  bool usable() const { return descriptor_ >= 0 && drawThroughConsoleCalls(descriptor_); }
  int descriptor() const { return descriptor_; }
  HANDLE handle() const { return buffer_; }

 private:
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  int descriptor_ = -1;
};

// The buffer the user sees now.
HANDLE shownBuffer() {
  return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

std::wstring rowText(HANDLE buffer, SHORT row, DWORD length = kColumns) {
  std::wstring cells(length, L'\0');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(buffer, cells.data(), length, COORD{0, row}, &read);
  cells.resize(read);
  while (!cells.empty() && cells.back() == L' ') cells.pop_back();
  return cells;
}

WORD attributeAt(HANDLE buffer, SHORT column, SHORT row) {
  WORD attribute = 0;
  DWORD read = 0;
  ::ReadConsoleOutputAttribute(buffer, &attribute, 1, COORD{column, row}, &read);
  return attribute;
}

COORD cursorOf(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(buffer, &info);
  return info.dwCursorPosition;
}

TEST(ConsoleApiScreen, TheScreenIsDrawnOnABufferOfItsOwnInTheNearestColours) {
  ConsoleBuffer console;
  ASSERT_TRUE(console.usable()) << "no console to draw on";
  {
    DescriptorChannel channel(console.descriptor());
    TerminalConsole screen(channel, ColourDepth::palette256);
    screen.setColourLevel(1, 0, 48, 0);
    screen.setColourLevel(3, 63, 0, 0);
    screen.setMode();
    screen.selectSlot(1);
    screen.writeText("OK ");
    screen.selectSlot(3);
    screen.writeLine(std::string("\x01\x02\x03\x1a", 4));
    screen.writeLine(std::string(80, 'x'));
    screen.writeLine("after a full row");
    screen.flush();

    const HANDLE shown = shownBuffer();
    ASSERT_NE(shown, INVALID_HANDLE_VALUE);
    EXPECT_EQ(rowText(shown, 0), L"OK \u263a\u263b\u2665\u2192");
    EXPECT_EQ(attributeAt(shown, 0, 0), 0x02);  // green on black
    EXPECT_EQ(attributeAt(shown, 3, 0), 0x0C);  // bright red on black
    EXPECT_EQ(rowText(shown, 1), std::wstring(80, L'x'));
    EXPECT_EQ(rowText(shown, 2), L"after a full row");  // no blank row after the full one
    EXPECT_EQ(rowText(console.handle(), 0), L"");  // the user's buffer is not drawn on
    ::CloseHandle(shown);
    screen.keepAfterExit("kept line");
    screen.restoreMode();
  }
  const HANDLE shown = shownBuffer();
  EXPECT_EQ(rowText(shown, 0), L"kept line");
  EXPECT_EQ(attributeAt(shown, 0, 0), 0x07);  // in the user's own colours again
  ::CloseHandle(shown);
}

TEST(ConsoleApiScreen, TheBottomRowScrollsTheScreen) {
  ConsoleBuffer console;
  ASSERT_TRUE(console.usable()) << "no console to draw on";
  DescriptorChannel channel(console.descriptor());
  TerminalConsole screen(channel, ColourDepth::trueColour);
  screen.setMode();
  for (int line = 0; line < 30; ++line) screen.writeLine("line " + std::to_string(line));
  screen.flush();
  const HANDLE shown = shownBuffer();
  EXPECT_EQ(rowText(shown, 0), L"line 6");
  EXPECT_EQ(rowText(shown, 23), L"line 29");
  ::CloseHandle(shown);
  screen.restoreMode();
}

// What the line editor sends to draw a typed name again.
TEST(ConsoleApiScreen, CursorMovesAndErasesAreTheLineEditors) {
  ConsoleBuffer console;
  ASSERT_TRUE(console.usable()) << "no console to draw on";
  ASSERT_EQ(writeAll(console.descriptor(), "Name? abcdef\r\nghi\x1b[1A\r\x1b[6C\x1b[JXY"), 0);
  EXPECT_EQ(rowText(console.handle(), 0), L"Name? XY");
  EXPECT_EQ(rowText(console.handle(), 1), L"");
  EXPECT_EQ(cursorOf(console.handle()).X, 8);
  EXPECT_EQ(cursorOf(console.handle()).Y, 0);
  ASSERT_EQ(writeAll(console.descriptor(), "\b \b\r\x1b[3C\x1b[K"), 0);
  EXPECT_EQ(rowText(console.handle(), 0), L"Nam");
}

}  // namespace
}  // namespace vel2lis
