/*
 * Applies the wrapping rule and keeps the cursor column, while subclasses do the drawing. The
 * write methods cut text into pieces that fit the row, pass them to the draw hooks and then
 * advance column_, so the column matches the screen only if all drawing goes through here or is
 * reported by homeCursor or setColumn.
 */
#include "console/console.hpp"

#include <algorithm>

namespace vel2lis {

void Console::breakLine() {
  drawLineBreak();
  column_ = 0;
}

void Console::writeText(std::string_view bytes) {
  if (bytes.empty()) return;
  // At column 70 a text of 11 bytes starts on the next row, while one of 10 fills the row and
  // leaves column_ at 80.
  if (column_ > 0 && bytes.size() > static_cast<std::size_t>(columns - column_)) breakLine();
  while (!bytes.empty()) {
    // The break waits until there is more to draw, so a full row scrolls nothing by itself.
    if (column_ == columns) breakLine();
    const std::size_t room = static_cast<std::size_t>(columns - column_);
    const std::size_t piece = std::min(room, bytes.size());
    drawGlyphs(bytes.substr(0, piece));
    column_ += static_cast<int>(piece);
    bytes.remove_prefix(piece);
  }
}

void Console::writeLine(std::string_view bytes) {
  writeText(bytes);
  breakLine();
}

// A line that fits the row it starts at is drawn whole, from its glyphs.
void Console::writeLine(std::string_view bytes, std::string_view glyphs) {
  // Text that must wrap goes by its bytes, because a cut in the bytes gives no matching cut in the
  // glyphs.
  if (column_ != 0 || bytes.empty() || bytes.size() > static_cast<std::size_t>(columns)) return writeLine(bytes);
  drawEncodedGlyphs(bytes, glyphs);
  column_ = static_cast<int>(bytes.size());
  breakLine();
}

void Console::writeSlottedLines(std::span<const SlottedLine> lines) {
  for (const SlottedLine& line : lines) {
    selectSlot(line.slot);
    writeLine(line.text, line.glyphs);
  }
}

void Console::writeNameText(std::string_view bytes) {
  if (bytes.empty()) return;
  if (column_ > 0 && nameColumns(bytes) > static_cast<std::size_t>(columns - column_)) breakLine();
  while (!bytes.empty()) {
    if (column_ == columns) breakLine();
    const std::size_t sequence = utf8SequenceAt(bytes);
    if (sequence == 0) {
      drawGlyphs(bytes.substr(0, 1));
    } else {
      drawNameCharacter(bytes.substr(0, sequence));
    }
    ++column_;
    bytes.remove_prefix(sequence == 0 ? 1 : sequence);
  }
}

void Console::echoTyped(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t character = nameCharacterAt(bytes);
    // One character at a time never needs more than one column, so the jump to a new row happens
    // only at the edge.
    writeNameText(bytes.substr(0, character));
    bytes.remove_prefix(character);
  }
}

void Console::eraseTyped() {
  if (column_ == 0) return;
  drawRubOut();
  --column_;
}

}  // namespace vel2lis
