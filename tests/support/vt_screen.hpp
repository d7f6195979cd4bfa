// A small terminal for tests: it takes the bytes a program sends and keeps
// the window's cells as a terminal of the xterm kind shows them, for the
// sequences the programs send (UTF-8 text, CR, LF, BS, cursor moves and
// erases, the colours, the alternate screen). Every glyph takes one column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel2lis::testkit {

class VtScreen {
 public:
  explicit VtScreen(int columns = 80, int rows = 25);
  void feed(std::string_view bytes);

  // Each row's glyphs, trailing blanks left out.
  std::vector<std::string> text() const;
  // Each row's glyphs with the colours they show in: the foreground of
  // every glyph but blanks, the background of every cell.
  std::vector<std::string> look() const;
  bool onAlternateScreen() const { return alternate_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  // Sequences this terminal does not know, as they came.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  struct Cell {
    std::string glyph = " ";
    std::string foreground;
    std::string background;
  };
  using Grid = std::vector<std::vector<Cell>>;
  void print(std::string glyph);
  void lineFeed();
  void control(std::string_view parameters, char final);
  void colours(std::string_view parameters);
  void erase(int row, int from, int to);
  Grid blankGrid() const;

  int columns_, rows_;
  Grid cells_, saved_;
  bool alternate_ = false;
  int row_ = 0, column_ = 0;
  bool wrapPending_ = false;
  std::string foreground_, background_;
  std::string partial_;  // an escape or character not yet complete
  std::vector<std::string> unknown_;
};

}  // namespace vel2lis::testkit
