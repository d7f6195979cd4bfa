// The program's screen as console calls, for a console that takes no
// escape sequences: the screen is drawn once, as the escapes and UTF-8 text
// a terminal takes, and this reader turns that stream into the calls of a
// console that has only colours, a cursor and glyphs. It knows the escapes
// the screen, the line editor and the progress bar send, and drops others.
#pragma once

#include <string>
#include <string_view>

namespace vel2lis {

enum class EraseArea { belowCursor, wholeScreen, restOfRow };

// The 16 colours of a text console, numbered as its attributes are: bit 0
// blue, bit 1 green, bit 2 red, bit 3 bright.
constexpr int kConsoleOwnColour = -1;
int nearestConsoleColour(int red, int green, int blue) noexcept;

class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  // Glyphs as UTF-8, whole characters only, with the control bytes CR, LF
  // and backspace among them.
  virtual void text(std::string_view utf8) = 0;
  // Console colours 0-15, or kConsoleOwnColour for the one the console had.
  virtual void colours(int foreground, int background) = 0;
  virtual void cursorUp(int rows) = 0;
  // Along the row: forward for a positive count, back for a negative one.
  virtual void cursorForward(int columns) = 0;
  // Row and column from 1, as the escape numbers them.
  virtual void cursorTo(int row, int column) = 0;
  virtual void erase(EraseArea area) = 0;
  // A screen of its own, drawn over the user's one until it is left.
  virtual void alternateScreen(bool shown) = 0;
};

class EscapeReader {
 public:
  explicit EscapeReader(ConsoleCalls& calls) : calls_(calls) {}
  // Bytes as a terminal gets them; an escape cut by the end of one write is
  // finished by the next.
  void read(std::string_view bytes);

 private:
  void control(std::string_view sequence);
  void selectGraphics(std::string_view parameters);
  void flushText();

  ConsoleCalls& calls_;
  std::string text_;
  std::string escape_;
  bool inEscape_ = false;
  int foreground_ = kConsoleOwnColour;
  int background_ = kConsoleOwnColour;
};

}  // namespace vel2lis
