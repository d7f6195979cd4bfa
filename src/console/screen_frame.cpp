#include "console/screen_frame.hpp"

#include <algorithm>
#include <cstddef>

namespace vel2lis {

namespace {

// A cursor sequence with its count, the count left out when it is one.
std::string sequence(int count, char final) {
  return count == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(count) + final;
}

std::string columnFromStart(int column) { return column == 0 ? "\r" : "\r" + sequence(column, 'C'); }

int lastContent(const ScreenRow& row) {
  for (int column = kScreenColumns - 1; column >= 0; --column) {
    if (row.cells[static_cast<std::size_t>(column)].glyph != kBlankGlyph) return column;
  }
  return -1;
}

bool holdsWideGlyph(const ScreenRow& row) {
  return std::any_of(row.cells.begin(), row.cells.end(),
                     [](const Cell& cell) { return cell.glyph >= 0x80 && isWideGlyph(cell.glyph); });
}

}  // namespace

void ScreenFrame::setHeight(int rows) {
  height_ = std::clamp(rows, 25, 1000);
  scrolls_ = true;
  shown_.assign(static_cast<std::size_t>(height_), ScreenRow{});
  known_ = false;
}

std::int64_t ScreenFrame::topOf(const ScreenCells& cells) const {
  return std::max(cells.firstRow(), cells.lastRow() - height_ + 1);
}

void ScreenFrame::update(const ScreenCells& cells, const FrameStyle& style, std::string& out) {
  const std::int64_t top = topOf(cells);
  const bool scrolled = top != top_;
  if (!known_ || (scrolled && (!scrolls_ || top < top_ || top - top_ >= height_))) {
    clearShown(style, out);
  } else if (clears_ != cells.clears() && !blank_) {
    clearShown(style, out);
  } else if (scrolled) {
    scrollShown(top - top_, out);
  }
  top_ = top;
  clears_ = cells.clears();
  known_ = true;
  static const ScreenRow kBlankRow;
  for (int row = 0; row < height_; ++row) {
    const std::int64_t number = top + row;
    updateRow(row, number <= cells.lastRow() ? cells.row(number) : kBlankRow, style, out);
  }
  placeCursor(cells, out);
}

void ScreenFrame::clearShown(const FrameStyle& style, std::string& out) {
  if (!known_) colour_ = -1;
  out += style.clear;
  blank_ = true;
  std::fill(shown_.begin(), shown_.end(), ScreenRow{});
  cursorRow_ = 0;
  cursorColumn_ = 0;
}

// Line feeds on the bottom row move every row up, as the rows did.
void ScreenFrame::scrollShown(std::int64_t rows, std::string& out) {
  moveTo(height_ - 1, 0, out);
  out.append(static_cast<std::size_t>(rows), '\n');
  blank_ = false;
  const auto moved = static_cast<std::ptrdiff_t>(rows);
  std::rotate(shown_.begin(), shown_.begin() + moved, shown_.end());
  std::fill(shown_.end() - moved, shown_.end(), ScreenRow{});
}

// The differing cells are written in place; what is blank from the last
// glyph on is erased in one sequence. A row with a wide glyph is written
// whole, since its glyphs no longer stand in the columns counted.
void ScreenFrame::updateRow(int row, const ScreenRow& wanted, const FrameStyle& style, std::string& out) {
  const ScreenRow& shown = shown_[static_cast<std::size_t>(row)];
  int first = -1, last = -1;
  for (int column = 0; column < kScreenColumns; ++column) {
    if (shown.cells[static_cast<std::size_t>(column)].looksLike(wanted.cells[static_cast<std::size_t>(column)])) {
      continue;
    }
    if (first < 0) first = column;
    last = column;
  }
  if (first < 0) return;
  const int content = lastContent(wanted);
  if (holdsWideGlyph(wanted) || holdsWideGlyph(shown)) return writeWhole(row, wanted, content, style, out);
  for (int column = first; column <= std::min(last, content); ++column) {
    if (!shown.cells[static_cast<std::size_t>(column)].looksLike(wanted.cells[static_cast<std::size_t>(column)])) {
      writeCell(row, column, wanted, style, out);
    }
  }
  if (last > content) {
    moveTo(row, content + 1, out);
    out += "\x1b[K";
    ScreenRow& erased = shown_[static_cast<std::size_t>(row)];
    std::fill(erased.cells.begin() + content + 1, erased.cells.end(), Cell{});
  }
}

void ScreenFrame::writeWhole(int row, const ScreenRow& wanted, int last, const FrameStyle& style, std::string& out) {
  moveTo(row, 0, out);
  for (int column = 0; column <= last; ++column) writeCell(row, column, wanted, style, out);
  if (last < kScreenColumns - 1) out += "\x1b[K";
  shown_[static_cast<std::size_t>(row)] = wanted;
  cursorRow_ = -1;  // the wide glyphs took more columns than counted
}

// A short run of cells already right is written again rather than jumped
// over, where that takes fewer bytes and no colour change.
void ScreenFrame::writeCell(int row, int column, const ScreenRow& wanted, const FrameStyle& style, std::string& out) {
  ScreenRow& shown = shown_[static_cast<std::size_t>(row)];
  if (cursorRow_ == row && cursorColumn_ < column && column - cursorColumn_ <= 3 &&
      skippable(row, cursorColumn_, column, wanted)) {
    for (int skipped = cursorColumn_; skipped < column; ++skipped) {
      appendPackedGlyph(out, wanted.cells[static_cast<std::size_t>(skipped)].glyph);
    }
    cursorColumn_ = column;
  } else {
    moveTo(row, column, out);
  }
  Cell cell = wanted.cells[static_cast<std::size_t>(column)];
  if (cell.glyph != kBlankGlyph && cell.colour != colour_) {
    out += (*style.colours)[cell.colour];
    colour_ = cell.colour;
  }
  appendPackedGlyph(out, cell.glyph);
  blank_ = false;
  if (cell.glyph == kBlankGlyph && colour_ >= 0) cell.colour = static_cast<std::uint8_t>(colour_);
  shown.cells[static_cast<std::size_t>(column)] = cell;
  cursorColumn_ = column + 1;
}

bool ScreenFrame::skippable(int row, int from, int to, const ScreenRow& wanted) const {
  const ScreenRow& shown = shown_[static_cast<std::size_t>(row)];
  for (int column = from; column < to; ++column) {
    const Cell& cell = wanted.cells[static_cast<std::size_t>(column)];
    if (!shown.cells[static_cast<std::size_t>(column)].looksLike(cell)) return false;
    if (cell.glyph != kBlankGlyph && (cell.colour != colour_ || cell.glyph >= 0x80)) return false;
  }
  return true;
}

// The shortest of the moves that are sure from where the cursor is: along
// the row, to the start of the next, or to the place itself. With the wrap
// pending only the moves from the start of the row are.
void ScreenFrame::moveTo(int row, int column, std::string& out) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  std::string best = "\x1b[" + std::to_string(row + 1);
  if (column > 0) best += ";" + std::to_string(column + 1);
  best += "H";
  const auto consider = [&best](std::string move) {
    if (move.size() < best.size()) best = std::move(move);
  };
  if (cursorRow_ == row) {
    consider(columnFromStart(column));
    if (cursorColumn_ < column) consider(sequence(column - cursorColumn_, 'C'));
    if (cursorColumn_ > column && cursorColumn_ < kScreenColumns) consider(sequence(cursorColumn_ - column, 'D'));
  } else if (cursorRow_ >= 0 && row == cursorRow_ + 1) {
    consider(column == 0 ? "\r\n" : "\r\n" + sequence(column, 'C'));
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

// The cursor stands where the next glyph goes; past the right edge it
// stands on the last column, as after a glyph written there.
void ScreenFrame::placeCursor(const ScreenCells& cells, std::string& out) {
  const std::int64_t row = cells.cursorRow() - top_;
  if (row < 0 || row >= height_) return;
  const int column = cells.cursorColumn();
  if (column == kScreenColumns && cursorRow_ == row && cursorColumn_ == kScreenColumns) return;
  moveTo(static_cast<int>(row), std::min(column, kScreenColumns - 1), out);
}

}  // namespace vel2lis
