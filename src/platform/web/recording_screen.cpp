#include "platform/web/recording_screen.hpp"

namespace vel2lis {

void RecordingScreen::setColourLevel(int slot, int red, int green, int blue) {
  if (slot >= 1 && slot <= 6) levels_[static_cast<std::size_t>(slot)] = {red, green, blue};
}

void RecordingScreen::clearScreen() {
  ++clears_;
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
  row.slots.insert(row.slots.end(), bytes.size(), slot_);
}

void RecordingScreen::drawLineBreak() {
  rows_.emplace_back();
  // Rows are taken off the front a thousand and more at a time, so that
  // each row is moved once on average; the new row the cursor stands on
  // is not yet one of those kept.
  if (rows_.size() < 2 * kKeptRows) return;
  const std::size_t erased = rows_.size() - 1 - kKeptRows;
  rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(erased));
  erasedRows_ += static_cast<std::int64_t>(erased);
}

std::vector<RecordingScreen::Row> RecordingScreen::rows() const {
  const std::span<const Row> shown = shownRows();
  return {shown.begin(), shown.end()};
}

std::span<const RecordingScreen::Row> RecordingScreen::shownRows() const noexcept {
  std::span<const Row> shown(rows_);
  if (!shown.empty() && shown.back().bytes.empty()) shown = shown.first(shown.size() - 1);
  return shown.size() > kKeptRows ? shown.last(kKeptRows) : shown;
}

std::int64_t RecordingScreen::droppedRows() const noexcept {
  const std::size_t unshown = rows_.size() - (rows_.back().bytes.empty() ? 1 : 0) - shownRows().size();
  return erasedRows_ + static_cast<std::int64_t>(unshown);
}

}  // namespace vel2lis
