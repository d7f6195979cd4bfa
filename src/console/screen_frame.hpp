// What the terminal shows of a full screen, and the bytes that bring it to
// what the screen holds now: the rows that moved up by the terminal's own
// scrolling, then only the cells that differ, with the fewest cursor and
// colour sequences it takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen_cells.hpp"

namespace vel2lis {

struct FrameStyle {
  // The sequence for each colour number a cell can hold (empty: none).
  const std::vector<std::string>* colours = nullptr;
  // Sets the background and clears the whole window.
  std::string clear;
};

class ScreenFrame {
 public:
  // The window's rows, as the terminal tells them: the screen's last rows
  // fill it from the top, and line feeds on its bottom row scroll it. Until
  // told, the screen has 25 rows and is drawn again where it scrolled.
  void setHeight(int rows);
  int height() const { return height_; }
  // What the terminal shows is not known: the next frame clears it first.
  void forget() { known_ = false; }
  // Appends to out the bytes that make the terminal show cells.
  void update(const ScreenCells& cells, const FrameStyle& style, std::string& out);

 private:
  std::int64_t topOf(const ScreenCells& cells) const;
  void clearShown(const FrameStyle& style, std::string& out);
  void scrollShown(std::int64_t rows, std::string& out);
  void updateRow(int row, const ScreenRow& wanted, const FrameStyle& style, std::string& out);
  void writeWhole(int row, const ScreenRow& wanted, int last, const FrameStyle& style, std::string& out);
  void writeCell(int row, int column, const ScreenRow& wanted, const FrameStyle& style, std::string& out);
  bool skippable(int row, int from, int to, const ScreenRow& wanted) const;
  void moveTo(int row, int column, std::string& out);
  void placeCursor(const ScreenCells& cells, std::string& out);

  int height_ = 25;
  bool scrolls_ = false;
  bool known_ = false;
  bool blank_ = false;  // nothing drawn since the window was cleared
  std::uint64_t clears_ = 0;
  std::int64_t top_ = 0;
  std::vector<ScreenRow> shown_ = std::vector<ScreenRow>(25);
  // The terminal's cursor; a column of 80 is the right edge with the wrap
  // pending, and a row of -1 a place not known.
  int cursorRow_ = -1;
  int cursorColumn_ = 0;
  int colour_ = -1;  // not known
};

}  // namespace vel2lis
