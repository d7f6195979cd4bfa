// The screen the program writes its notices on: text in 80 columns drawn as
// code page 437 glyphs, six colour slots, a cursor that scrolls at the bottom.
//
// The wrapping rule lives here, once, for every kind of screen: a text that
// does not fit in the rest of the line starts on the next line (unless the
// cursor is already at the start of one), and text that reaches the right
// edge continues on the next line. A text that fills column 80 exactly leaves
// the cursor "pending" there, so that a following write line does not add a
// blank line.
#pragma once

#include <string>
#include <string_view>

namespace vel2lis {

class Console {
 public:
  static constexpr int columns = 80;

  virtual ~Console() = default;

  // Enters the 16-colour graphics mode; throws Failure when it cannot.
  virtual void setMode() = 0;
  // Gives a colour slot (1 to 6) red, green and blue levels of 0 to 63.
  virtual void setColourLevel(int slot, int red, int green, int blue) = 0;
  // Returns the display to the mode it had before setMode. Never throws.
  virtual void restoreMode() noexcept = 0;
  virtual void clearScreen() = 0;
  virtual void selectSlot(int slot) = 0;
  // Pushes out whatever the console holds back (before waits and at exit).
  virtual void flush() {}
  // Last resort when the screen itself cannot be written: the report goes
  // wherever the system shows errors.
  virtual void reportFatal(std::string_view report) noexcept = 0;

  void writeText(std::string_view bytes);
  void writeLine(std::string_view bytes);
  // Echoes what the user typed: byte by byte, so it wraps at the right edge
  // rather than jumping to the next line as a whole.
  void echoTyped(std::string_view bytes);

  int column() const { return column_; }

 protected:
  // Draws bytes on the current row; the base never passes more than fit.
  virtual void drawGlyphs(std::string_view bytes) = 0;
  // Moves the cursor to the start of the next row, scrolling at the bottom.
  virtual void drawLineBreak() = 0;
  // For clearScreen implementations: the cursor is back at the top left.
  void homeCursor() { column_ = 0; }
  // For a line editor that drew the typed text itself.
  void setColumn(int column) { column_ = column; }
  void breakLine();

 private:
  int column_ = 0;
};

// The UTF-8 form of the code page 437 glyph of a byte. The bytes below 0x20
// and 0x7F are the pictographs, never control characters; 0x00 is a space.
std::string_view cp437Glyph(unsigned char byte) noexcept;
// Appends the glyphs of bytes as UTF-8; printable ASCII goes as it is.
void appendGlyphs(std::string& out, std::string_view bytes);

}  // namespace vel2lis
