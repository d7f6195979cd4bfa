/*
 * Keeps the latest rows in two parallel forms, so a redraw can ask for either. The deque always
 * holds at least one row, the cursor's, which glyphs and colour escapes extend.
 */
#include "platform/held_rows.hpp"

#include <algorithm>

namespace vel2lis {

void HeldRows::glyphs(std::string_view utf8) {
  rows_.back().drawn += utf8;
  rows_.back().plain += utf8;
}

void HeldRows::colour(std::string_view escape) {
  // Replaces the remembered escape, so the latest one alone must restore the colour for rows begun
  // later.
  colour_ = escape;
  rows_.back().drawn += escape;
}

void HeldRows::lineBreak() {
  if (rows_.size() == kKept) rows_.pop_front();
  rows_.push_back(Row{colour_, {}, {}});
}

void HeldRows::clear() { rows_.assign(1, Row{colour_, {}, {}}); }

template <typename Part>
std::string HeldRows::joined(std::size_t count, std::string_view lineEnd, Part part) const {
  std::string out;
  const std::size_t first = rows_.size() - std::min(count, rows_.size());
  for (std::size_t row = first; row < rows_.size(); ++row) {
    if (row > first) out += lineEnd;
    out += part(rows_[row]);
  }
  return out;
}

std::string HeldRows::drawn(std::size_t count, std::string_view lineEnd) const {
  // With no rows asked for, the index below would fall past the last row.
  if (count == 0) return {};
  const std::string& colour = rows_[rows_.size() - std::min(count, rows_.size())].startColour;
  return colour + joined(count, lineEnd, [](const Row& row) -> const std::string& { return row.drawn; });
}

std::string HeldRows::plain(std::size_t count, std::string_view lineEnd) const {
  return joined(count, lineEnd, [](const Row& row) -> const std::string& { return row.plain; });
}

}  // namespace vel2lis
