// The screen on a console that refuses escape sequences: the stream the
// screen sends is read by the escape reader and drawn with the console's
// own calls, on a screen buffer of the program's while it is shown.
#pragma once

#include <windows.h>

#include <string_view>

#include "console/escape_reader.hpp"

namespace vel2lis {

class ConsoleApiScreen final : public ConsoleCalls {
 public:
  explicit ConsoleApiScreen(HANDLE console);
  ~ConsoleApiScreen() override;
  ConsoleApiScreen(const ConsoleApiScreen&) = delete;
  ConsoleApiScreen& operator=(const ConsoleApiScreen&) = delete;

  // Draws the bytes: 0, or the system error of the first call that failed.
  DWORD draw(std::string_view bytes);
  // The buffer drawn on now: the program's own while it is shown.
  HANDLE shownBuffer() const noexcept { return alternate_ != INVALID_HANDLE_VALUE ? alternate_ : user_; }

  void text(std::string_view utf8) override;
  void colours(int foreground, int background) override;
  void cursorUp(int rows) override;
  void cursorForward(int columns) override;
  void cursorTo(int row, int column) override;
  void erase(EraseArea area) override;
  void alternateScreen(bool shown) override;

 private:
  void moveCursor(int columns, int rows);
  void failed() noexcept;

  EscapeReader reader_;
  HANDLE user_;
  HANDLE alternate_ = INVALID_HANDLE_VALUE;
  WORD ownAttributes_ = 0x07;
  WORD attributes_ = 0x07;
  DWORD error_ = 0;
};

// Has every later write to the console on descriptor drawn through the
// console's calls; false when descriptor is no console. The programs do
// this when the console refuses escapes; tests do it to any console.
bool drawThroughConsoleCalls(int descriptor) noexcept;
// Whether writes to descriptor are drawn so, and drawing them: 0 or the
// system error.
bool drawsThroughConsoleCalls(int descriptor) noexcept;
DWORD drawThroughConsoleCalls(int descriptor, std::string_view bytes) noexcept;
// Leaves the program's buffer, if shown, and writes plainly again.
void stopDrawingThroughConsoleCalls(int descriptor) noexcept;

}  // namespace vel2lis
