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

#include <span>
#include <string>
#include <string_view>

#include "base/slotted_line.hpp"
#include "console/cp437.hpp"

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
  // Called often during a long step: shows what is drawn when it has waited
  // long enough, so that the screen follows the work at a few frames a second.
  virtual void flushIfDue() {}
  // Last resort when the screen itself cannot be written: the report goes
  // wherever the system shows errors.
  virtual void reportFatal(std::string_view report) noexcept = 0;

  void writeText(std::string_view bytes);
  void writeLine(std::string_view bytes);
  // The same as writeLine, with the bytes' glyphs already encoded
  // (appendGlyphs), for screens that draw them so.
  void writeLine(std::string_view bytes, std::string_view glyphs);
  // Each line in its slot: the bytes that selectSlot and writeLine with
  // glyphs give for each in turn, which screens may draw in one go.
  virtual void writeSlottedLines(std::span<const SlottedLine> lines);
  // A text that holds a file name, which the system keeps as UTF-8: each
  // valid multi-byte sequence takes one column and is drawn as the
  // character it is; every other byte is drawn as writeText draws it.
  void writeNameText(std::string_view bytes);
  // Echoes what the user typed: character by character (as writeNameText
  // draws them), so it wraps at the right edge rather than jumping to the
  // next line as a whole.
  void echoTyped(std::string_view bytes);
  // Rubs out the last echoed byte, as far as the current row goes back: a
  // plain screen cannot climb to the row above.
  void eraseTyped();
  // The line the user's own screen keeps once the program has left this
  // one: what the run came to. Screens that are never left ignore it.
  virtual void keepAfterExit(std::string_view) {}
  // Why an attempt failed, or a warning on how the document was read: one
  // line of UTF-8 text, told where it leaves this screen as it is: after
  // the kept line (the lines of every attempt, in order), or beside a
  // transcript.
  virtual void tellCause(std::string_view) {}

  int column() const { return column_; }

 protected:
  // Draws bytes on the current row; the base never passes more than fit.
  virtual void drawGlyphs(std::string_view bytes) = 0;
  // The same, given the bytes' glyphs too.
  virtual void drawEncodedGlyphs(std::string_view bytes, std::string_view /*glyphs*/) { drawGlyphs(bytes); }
  // One character of a name: a valid UTF-8 sequence, drawn as it is.
  virtual void drawNameCharacter(std::string_view utf8) { drawEncodedGlyphs(utf8, utf8); }
  // Moves the cursor to the start of the next row, scrolling at the bottom.
  virtual void drawLineBreak() = 0;
  // Rubs out the glyph left of the cursor on the current row.
  virtual void drawRubOut() {}
  // For clearScreen implementations: the cursor is back at the top left.
  void homeCursor() { column_ = 0; }
  // For a line editor that drew the typed text itself.
  void setColumn(int column) { column_ = column; }
  void breakLine();

 private:
  int column_ = 0;
};

}  // namespace vel2lis
