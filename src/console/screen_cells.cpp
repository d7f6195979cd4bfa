#include "console/screen_cells.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace vel2lis {

namespace {

// The packed glyph of every code page 437 byte, made once.
struct PackedCp437 {
  std::array<PackedGlyph, 256> glyphs{};
  PackedCp437() {
    for (int byte = 0; byte < 256; ++byte)
      glyphs[static_cast<std::size_t>(byte)] = packGlyph(cp437Glyph(static_cast<unsigned char>(byte)));
  }
};
// Made on first use: the glyph table it comes from is made at start-up too.
const PackedCp437& packedCp437() {
  static const PackedCp437 table;
  return table;
}

std::size_t utf8Length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

std::uint32_t codePoint(PackedGlyph glyph) {
  const auto byte = [glyph](int at) { return (glyph >> (8 * at)) & 0xFFu; };
  const std::uint32_t lead = byte(0);
  if (lead < 0x80) return lead;
  if (lead < 0xE0) return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
  if (lead < 0xF0) return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

}  // namespace

PackedGlyph packGlyph(std::string_view utf8) {
  PackedGlyph glyph = 0;
  for (std::size_t at = 0; at < utf8.size() && at < 4; ++at) {
    glyph |= static_cast<PackedGlyph>(static_cast<unsigned char>(utf8[at])) << (8 * at);
  }
  return glyph;
}

void appendPackedGlyph(std::string& out, PackedGlyph glyph) {
  do {
    out += static_cast<char>(glyph & 0xFF);
    glyph >>= 8;
  } while (glyph != 0);
}

// The East Asian wide and full-width ranges and everything past the basic
// plane (emoji among them); no code page 437 glyph is among them.
bool isWideGlyph(PackedGlyph glyph) {
  const std::uint32_t code = codePoint(glyph);
  return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
         (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
         (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
         (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x10000;
}

ScreenCells::ScreenCells() : rows_(static_cast<std::size_t>(kKept)) {}

void ScreenCells::clear() {
  ++clears_;
  first_ = last_ = cursorRow_ = last_ + 1;
  blankRow(last_);
  cursorColumn_ = 0;
}

void ScreenCells::put(PackedGlyph glyph) {
  if (cursorColumn_ == kScreenColumns) {
    lineBreak();
  }
  ScreenRow& row = rowAt(cursorRow_);
  row.cells[static_cast<std::size_t>(cursorColumn_)] = Cell{glyph, colour_};
  ++cursorColumn_;
  row.length = std::max(row.length, cursorColumn_);
}

// A row's worth at a time: notices by the thousand come this way.
void ScreenCells::putCp437(std::string_view bytes) {
  const PackedCp437& table = packedCp437();
  while (!bytes.empty()) {
    if (cursorColumn_ == kScreenColumns) lineBreak();
    ScreenRow& row = rowAt(cursorRow_);
    const std::size_t count = std::min(static_cast<std::size_t>(kScreenColumns - cursorColumn_), bytes.size());
    Cell* cell = &row.cells[static_cast<std::size_t>(cursorColumn_)];
    for (std::size_t at = 0; at < count; ++at) {
      cell[at] = Cell{table.glyphs[static_cast<unsigned char>(bytes[at])], colour_};
    }
    cursorColumn_ += static_cast<int>(count);
    row.length = std::max(row.length, cursorColumn_);
    bytes.remove_prefix(count);
  }
}

void ScreenCells::putUtf8(std::string_view glyphs) {
  while (!glyphs.empty()) {
    const std::size_t length = std::min(utf8Length(static_cast<unsigned char>(glyphs[0])), glyphs.size());
    put(packGlyph(glyphs.substr(0, length)));
    glyphs.remove_prefix(length);
  }
}

// Cells past a row's length are always blank, so only those before it
// need blanking again.
void ScreenCells::blankRow(std::int64_t number) {
  ScreenRow& row = rowAt(number);
  std::fill_n(row.cells.begin(), row.length, Cell{});
  row.length = 0;
}

void ScreenCells::addRow() {
  ++last_;
  if (last_ - first_ >= kKept) ++first_;
  blankRow(last_);
}

void ScreenCells::lineBreak() {
  if (cursorRow_ == last_) addRow();
  ++cursorRow_;
  cursorColumn_ = 0;
}

void ScreenCells::eraseFrom(std::int64_t row, int column) {
  for (std::int64_t number = std::max(row, first_); number <= last_; ++number) {
    ScreenRow& erased = rowAt(number);
    const int from = number == row ? column : 0;
    std::fill(erased.cells.begin() + from, erased.cells.end(), Cell{});
    erased.length = std::min(erased.length, from);
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenCells::placeCursor(std::int64_t row, int columns) {
  const std::int64_t target = row + columns / kScreenColumns;
  while (last_ < target) addRow();
  cursorRow_ = target;
  cursorColumn_ = columns % kScreenColumns;
}

void ScreenCells::skipRows(std::int64_t rows) {
  if (rows <= 0) return;
  first_ = last_ = cursorRow_ = cursorRow_ + rows;
  blankRow(last_);
  cursorColumn_ = 0;
}

std::string ScreenCells::plain(std::string_view lineEnd) const {
  std::string out;
  for (std::int64_t number = first_; number <= cursorRow_; ++number) {
    if (number > first_) out += lineEnd;
    const ScreenRow& shown = row(number);
    for (int column = 0; column < shown.length; ++column) {
      appendPackedGlyph(out, shown.cells[static_cast<std::size_t>(column)].glyph);
    }
  }
  return out;
}

}  // namespace vel2lis
