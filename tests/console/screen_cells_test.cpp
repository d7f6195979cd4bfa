#include "console/screen_cells.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel2lis {
namespace {

// The transcript of the rows: each as far as it was written, the cursor's
// row last; a clear starts again with one empty row.
TEST(ScreenCells, PlainRowsAsFarAsWritten) {
  ScreenCells cells;
  cells.putCp437("one  ");
  cells.lineBreak();
  cells.lineBreak();
  cells.putCp437(
      "d\x82"
      "but");
  EXPECT_EQ(cells.plain("|"), "one  ||d\u00e9but");
  cells.clear();
  EXPECT_EQ(cells.plain("|"), "");
  EXPECT_EQ(cells.cursorColumn(), 0);
  EXPECT_EQ(cells.firstRow(), cells.lastRow());
}

// A long run keeps its last 200 rows; rows keep their numbers as they go.
TEST(ScreenCells, TheRowsKept) {
  ScreenCells cells;
  const std::int64_t start = cells.firstRow();
  for (int row = 0; row < 300; ++row) {
    cells.putCp437(std::to_string(row));
    cells.lineBreak();
  }
  const std::string all = cells.plain("\n");
  EXPECT_TRUE(all.starts_with("101\n102\n")) << all.substr(0, 20);
  EXPECT_TRUE(all.ends_with("299\n")) << all.substr(all.size() - 20);
  EXPECT_EQ(cells.lastRow(), start + 300);
  EXPECT_EQ(cells.lastRow() - cells.firstRow(), 199);
}

// A glyph past the right edge starts the next row; a cell keeps the colour
// it was drawn in.
TEST(ScreenCells, WrappingAndColours) {
  ScreenCells cells;
  cells.selectColour(3);
  cells.putCp437(std::string(80, 'a'));
  EXPECT_EQ(cells.cursorColumn(), 80);
  cells.selectColour(4);
  cells.putUtf8("\u00e9\U0001F4D6");
  EXPECT_EQ(cells.cursorRow(), cells.firstRow() + 1);
  const ScreenRow& second = cells.row(cells.cursorRow());
  EXPECT_EQ(second.cells[0].glyph, packGlyph("\u00e9"));
  EXPECT_EQ(second.cells[0].colour, 4);
  EXPECT_EQ(second.cells[1].glyph, packGlyph("\U0001F4D6"));
  EXPECT_EQ(cells.row(cells.firstRow()).cells[79].colour, 3);
  EXPECT_TRUE(isWideGlyph(packGlyph("\U0001F4D6")));
  EXPECT_TRUE(isWideGlyph(packGlyph("\u4e2d")));
  EXPECT_FALSE(isWideGlyph(packGlyph("\u2593")));  // the widest-looking code page 437 glyph
  std::string out;
  appendPackedGlyph(out, packGlyph("\U0001F4D6"));
  EXPECT_EQ(out, "\U0001F4D6");
}

// An edit blanks what it drew before, rows below included, and the cursor
// goes to a column counted from the edit's start, on a new row if need be.
TEST(ScreenCells, ErasingAndPlacingTheCursor) {
  ScreenCells cells;
  cells.putCp437("prompt ");
  const std::int64_t row = cells.cursorRow();
  cells.putCp437(std::string(100, 'x'));
  cells.eraseFrom(row, 7);
  EXPECT_EQ(cells.plain("|"), "prompt ");
  EXPECT_EQ(cells.lastRow(), row + 1);  // the row below stays, blank
  EXPECT_EQ(cells.row(row + 1).length, 0);
  cells.placeCursor(row, 7 + 73);
  EXPECT_EQ(cells.cursorRow(), row + 1);
  EXPECT_EQ(cells.cursorColumn(), 0);
  cells.placeCursor(row, 7 + 160);
  EXPECT_EQ(cells.lastRow(), row + 2);
  EXPECT_EQ(cells.cursorColumn(), 7);
}

}  // namespace
}  // namespace vel2lis
