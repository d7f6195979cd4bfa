/*
 * Takes a program's output bytes apart and applies them to a grid of cells. feed splits the stream
 * into control characters, escape sequences and UTF-8 glyphs, and hands them to print, lineFeed
 * and control, which share the cursor, the current colours and the pending wrap. text and look
 * then turn the grid into strings for tests to compare. Bytes may be fed in pieces of any size,
 * since an unfinished sequence waits in partial_ for the next call.
 */
#include "vt_screen.hpp"

#include <algorithm>
#include <cstdlib>

namespace vel2lis::testkit {

namespace {

// The lead byte alone tells the length: 0xE2 begins a glyph of 3 bytes. A stray continuation byte
// counts as a glyph of 1.
std::size_t utf8Length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// A missing number reads as 0, and the loop runs once even for an empty string, so the result has
// at least one value: "" gives 0, and "5;" gives 5 and 0.
std::vector<int> numbers(std::string_view parameters) {
  std::vector<int> values;
  std::size_t at = 0;
  while (at <= parameters.size()) {
    const std::size_t end = std::min(parameters.find(';', at), parameters.size());
    values.push_back(std::atoi(std::string(parameters.substr(at, end - at)).c_str()));
    at = end + 1;
  }
  return values;
}

// Cursor moves take a missing or zero count as 1.
int countOf(const std::vector<int>& values) { return values.empty() || values[0] == 0 ? 1 : values[0]; }

}  // namespace

// blankGrid reads columns_ and rows_, so these must stay declared before the grids in the class.
VtScreen::VtScreen(int columns, int rows) : columns_(columns), rows_(rows), cells_(blankGrid()), saved_(cells_) {}

VtScreen::Grid VtScreen::blankGrid() const {
  return Grid(static_cast<std::size_t>(rows_), std::vector<Cell>(static_cast<std::size_t>(columns_)));
}

void VtScreen::feed(std::string_view bytes) {
  partial_ += bytes;
  std::size_t at = 0;
  while (at < partial_.size()) {
    const auto byte = static_cast<unsigned char>(partial_[at]);
    if (byte == 0x1b) {
      if (at + 1 >= partial_.size()) break;
      if (partial_[at + 1] != '[') {
        unknown_.push_back(partial_.substr(at, 2));
        at += 2;
        continue;
      }
      // A byte from 0x40 to 0x7E ends the sequence: ESC [ 12;5H has the parameters "12;5" and the
      // final byte H. With no such byte yet, the loop stops with at still on the ESC.
      std::size_t end = at + 2;
      while (end < partial_.size() && !(partial_[end] >= 0x40 && partial_[end] <= 0x7E)) ++end;
      if (end >= partial_.size()) break;
      control(std::string_view(partial_).substr(at + 2, end - at - 2), partial_[end]);
      at = end + 1;
    } else if (byte == '\r') {
      // Dropping the pending wrap here makes a full row followed by CR LF go down one row, not
      // two.
      column_ = 0, wrapPending_ = false, ++at;
    } else if (byte == '\n') {
      // The column stays as it is; going back to the left edge takes a CR.
      lineFeed(), ++at;
    } else if (byte == '\b') {
      column_ = std::max(0, column_ - 1), wrapPending_ = false, ++at;
    } else if (byte < 0x20) {
      ++at;
    } else {
      const std::size_t length = utf8Length(byte);
      if (at + length > partial_.size()) break;
      print(partial_.substr(at, length));
      at += length;
    }
  }
  // Drops what was handled and keeps an incomplete tail for the next call.
  partial_.erase(0, at);
}

void VtScreen::print(std::string glyph) {
  // A glyph in the last column leaves the cursor on it, and the wrap waits for the next glyph. So
  // 80 glyphs fill a row of 80 without scrolling, even at the bottom, and the 81st starts the next
  // row.
  if (wrapPending_) {
    column_ = 0;
    lineFeed();
  }
  Cell& cell = cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)];
  cell = Cell{std::move(glyph), foreground_, background_};
  if (column_ == columns_ - 1) {
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

// At the bottom row the rows move up; the new row takes the background.
void VtScreen::lineFeed() {
  wrapPending_ = false;
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(static_cast<std::size_t>(columns_), Cell{" ", "", background_});
}

// Clears the columns from from up to but not including to, giving them the current background.
void VtScreen::erase(int row, int from, int to) {
  for (int column = from; column < to; ++column) {
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = Cell{" ", "", background_};
  }
}

void VtScreen::control(std::string_view parameters, char final) {
  const std::vector<int> values = numbers(parameters);
  const int count = countOf(values);
  // A colour change moves nothing, so a wrap still due after the last column survives it.
  if (final != 'm') wrapPending_ = false;
  switch (final) {
    case 'm': return colours(parameters);
    case 'A': row_ = std::max(0, row_ - count); return;
    case 'B': row_ = std::min(rows_ - 1, row_ + count); return;
    case 'C': column_ = std::min(columns_ - 1, column_ + count); return;
    case 'D': column_ = std::max(0, column_ - count); return;
    case 'H':
      // Sequences count rows and columns from 1, the grid from 0. On 25 rows, 99;5 lands on row
      // 24, column 4; no parameters lead to the top left corner.
      row_ = std::clamp(countOf(values) - 1, 0, rows_ - 1);
      column_ = std::clamp((values.size() > 1 && values[1] > 0 ? values[1] : 1) - 1, 0, columns_ - 1);
      return;
    case 'K': return erase(row_, column_, columns_);
    case 'J':
      if (values[0] == 2) {
        for (int row = 0; row < rows_; ++row) erase(row, 0, columns_);
      } else {
        erase(row_, column_, columns_);
        for (int row = row_ + 1; row < rows_; ++row) erase(row, 0, columns_);
      }
      return;
    default: break;
  }
  if (parameters == "?1049h" && final == 'h' && !alternate_) {
    saved_ = cells_, cells_ = blankGrid(), alternate_ = true;
  } else if (parameters == "?1049l" && alternate_) {
    cells_ = saved_, alternate_ = false;
  } else if (parameters != "?25" && parameters != "?1049") {
    unknown_.push_back(std::string(parameters) + final);
  }
}

void VtScreen::colours(std::string_view parameters) {
  const std::vector<int> values = numbers(parameters);
  for (std::size_t at = 0; at < values.size(); ++at) {
    const int value = values[at];
    if (value == 0) {
      foreground_.clear(), background_.clear();
    } else if (value == 39) {
      foreground_.clear();
    } else if (value == 49) {
      background_.clear();
    } else if ((value == 38 || value == 48) && at + 1 < values.size()) {
      // An extended colour is 38 or 48, then 2 with three components or another mode with one
      // number. It is kept without its first number: 38;5;12 sets the foreground to "5;12". The
      // loop's own step accounts for the 1 taken off length below.
      const std::size_t length = values[at + 1] == 2 ? 5 : 3;
      std::string colour;
      for (std::size_t part = at; part < at + length && part < values.size(); ++part) {
        colour += std::to_string(values[part]) + (part + 1 < at + length ? ";" : "");
      }
      (value == 38 ? foreground_ : background_) = colour.substr(3);
      at += length - 1;
    } else {
      unknown_.push_back(std::string(parameters) + "m");
    }
  }
}

std::vector<std::string> VtScreen::text() const {
  std::vector<std::string> rows;
  for (const auto& row : cells_) {
    std::string line;
    for (const Cell& cell : row) line += cell.glyph;
    // For a blank row the search gives npos, and adding 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> VtScreen::look() const {
  std::vector<std::string> rows;
  for (const auto& row : cells_) {
    std::string line;
    // Matches no colour, as those all contain a slash, so each row opens with a colour mark.
    std::string shown = "-";
    for (const Cell& cell : row) {
      const std::string colour = (cell.glyph == " " ? std::string("*") : cell.foreground) + "/" + cell.background;
      if (colour != shown) line += "{" + colour + "}";
      shown = colour;
      line += cell.glyph;
    }
    rows.push_back(line);
  }
  return rows;
}

}  // namespace vel2lis::testkit
