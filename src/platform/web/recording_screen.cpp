#include "platform/web/recording_screen.hpp"

#include <algorithm>

namespace vel2lis {

void RecordingScreen::setColourLevel(int slot, int red, int green, int blue) {
  if (slot >= 1 && slot <= 6) levels_[static_cast<std::size_t>(slot)] = {red, green, blue};
}

void RecordingScreen::clearScreen() {
  ++clears_;
  if (!cursorRow().bytes.empty()) drawLineBreak();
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
  Row& row = cursorRow();
  row.bytes += bytes;
  row.slots.insert(row.slots.end(), bytes.size(), slot_);
}

void RecordingScreen::drawLineBreak() {
  ++begunRows_;
  if (rows_.size() < static_cast<std::size_t>(kKeptRows + 1)) {
    rows_.emplace_back();
    return;
  }
  // The oldest row's storage, kept for the new one: a document of many
  // notices asks for no memory row after row.
  Row& row = cursorRow();
  row.bytes.clear();
  row.slots.clear();
}

std::vector<RecordingScreen::Row> RecordingScreen::rows() const {
  std::vector<Row> shown;
  forEachShownRow([&](const Row& row) { shown.push_back(row); });
  return shown;
}

std::int64_t RecordingScreen::lastShownRow() const noexcept {
  const std::int64_t cursor = begunRows_ - 1;
  return storedRow(cursor).bytes.empty() ? cursor - 1 : cursor;
}

std::int64_t RecordingScreen::droppedRows() const noexcept {
  return std::max<std::int64_t>(0, lastShownRow() + 1 - kKeptRows);
}

}  // namespace vel2lis
