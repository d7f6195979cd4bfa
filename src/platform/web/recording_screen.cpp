/*
 * Appends glyph bytes and their slots to the last row; rows_ starts with one row and never
 * shrinks, so back() is valid.
 */
#include "platform/web/recording_screen.hpp"

namespace vel2lis {

void RecordingScreen::setColourLevel(int slot, int red, int green, int blue) {
  if (slot >= 1 && slot <= 6) levels_[static_cast<std::size_t>(slot)] = {red, green, blue};
}

void RecordingScreen::clearScreen() {
  ++clears_;
  // A cursor row that is still empty is used again, so repeated clears add no blank rows.
  if (!rows_.back().bytes.empty()) rows_.emplace_back();
  homeCursor();
}

void RecordingScreen::reportFatal(std::string_view report) noexcept {
  try {
    drawLineBreak();
    drawGlyphs(report);
  } catch (...) {
    // Nowhere else to report it on a page.
  }
}

void RecordingScreen::drawGlyphs(std::string_view bytes) {
  Row& row = rows_.back();
  row.bytes += bytes;
  // Grows slots by as many entries as bytes, which keeps the two in step.
  row.slots.insert(row.slots.end(), bytes.size(), slot_);
}

std::vector<RecordingScreen::Row> RecordingScreen::rows() const {
  const std::span<const Row> shown = shownRows();
  return {shown.begin(), shown.end()};
}

std::span<const RecordingScreen::Row> RecordingScreen::shownRows() const noexcept {
  std::span<const Row> shown(rows_);
  // Only the last row is dropped; blank rows before it remain.
  if (!shown.empty() && shown.back().bytes.empty()) shown = shown.first(shown.size() - 1);
  return shown;
}

}  // namespace vel2lis
