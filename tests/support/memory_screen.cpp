/*
 * Turns the recorded rows into what tests compare: the lines since the last clear, the whole
 * history, or a row's colour slot, searched from the newest row back.
 */
#include "memory_screen.hpp"

namespace vel2lis::testkit {

std::vector<std::string> MemoryScreen::screenLines() const {
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    // Drawn text has one slot per byte, so a printed "<clear>" is not taken for the marker.
    if (row.text == "<clear>" && row.slots.empty()) {
      lines.clear();
      continue;
    }
    lines.push_back(row.text);
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> MemoryScreen::allLines() const {
  std::vector<std::string> lines;
  for (const Row& row : rows) lines.push_back(row.text);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

int MemoryScreen::slotOfRowStartingWith(std::string_view start) const {
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (row->text.starts_with(start) && !row->slots.empty()) return row->slots.front();
  }
  return -1;
}

}  // namespace vel2lis::testkit
