// What a full screen holds: the rows drawn since it was last cleared, cell by
// cell (a glyph and its colour), and the cursor. The terminal is brought to
// it a frame at a time (ScreenFrame), and the rows give the plain transcript
// when the full screen is left for good.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

// One glyph as its UTF-8 bytes packed into a word, first byte lowest; the
// bytes after the glyph's are zero.
using PackedGlyph = std::uint32_t;
inline constexpr PackedGlyph kBlankGlyph = ' ';

PackedGlyph packGlyph(std::string_view utf8);
void appendPackedGlyph(std::string& out, PackedGlyph glyph);
// A glyph that takes two columns on a terminal.
bool isWideGlyph(PackedGlyph glyph);

struct Cell {
  PackedGlyph glyph = kBlankGlyph;
  std::uint8_t colour = 0;
  // Blank cells look alike whatever colour they were drawn in.
  bool looksLike(const Cell& other) const {
    return glyph == other.glyph && (colour == other.colour || glyph == kBlankGlyph);
  }
};

inline constexpr int kScreenColumns = 80;

struct ScreenRow {
  std::array<Cell, kScreenColumns> cells{};
  int length = 0;  // the columns written, for the transcript
};

class ScreenCells {
 public:
  ScreenCells();

  // Rows are numbered from the start of the run: a row keeps its number as
  // the screen scrolls, and a clear starts with a new one.
  std::int64_t firstRow() const { return first_; }
  std::int64_t lastRow() const { return last_; }
  std::int64_t cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // Counts the clears, so that a frame knows the terminal must clear too.
  std::uint64_t clears() const { return clears_; }
  const ScreenRow& row(std::int64_t number) const { return rows_[slotOf(number)]; }

  void clear();
  void selectColour(std::uint8_t colour) { colour_ = colour; }
  // Glyphs at the cursor, one cell each: code page 437 bytes, or UTF-8.
  void putCp437(std::string_view bytes);
  void putUtf8(std::string_view glyphs);
  // To the start of the next row, a new one when the cursor is on the last.
  void lineBreak();
  // Blanks everything from the place given on and puts the cursor there.
  void eraseFrom(std::int64_t row, int column);
  // Puts the cursor at a column of the rows from a given one on, wrapping
  // at the right edge; rows are added as needed.
  void placeCursor(std::int64_t row, int columns);
  // Moves on as many rows as drawing would, from the start of the last
  // row, for rows that would scroll out of those kept unseen: the rows
  // kept start afresh there, with nothing above.
  void skipRows(std::int64_t rows);
  static constexpr std::int64_t kKept = 200;

  // The rows as the plain transcript has them, up to the cursor's row.
  std::string plain(std::string_view lineEnd) const;

 private:
  static std::size_t slotOf(std::int64_t number) { return static_cast<std::size_t>(number % kKept); }
  ScreenRow& rowAt(std::int64_t number) { return rows_[slotOf(number)]; }
  void put(PackedGlyph glyph);
  void addRow();
  void blankRow(std::int64_t number);

  std::vector<ScreenRow> rows_;
  std::int64_t first_ = 0;
  std::int64_t last_ = 0;
  std::int64_t cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::uint8_t colour_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace vel2lis
