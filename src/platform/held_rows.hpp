// The rows a full screen has drawn since it was last cleared, so that it can
// draw them again when its window changes size: each row as drawn (glyphs
// with their colour escapes) and as plain glyphs.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace vel2lis {

class HeldRows {
 public:
  // Glyphs drawn at the cursor, as UTF-8.
  void glyphs(std::string_view utf8);
  // A colour escape: it holds for the rest of the row and the rows after it.
  void colour(std::string_view escape);
  void lineBreak();
  void clear();

  // The last rows, the cursor's own row last (without a line end after it),
  // rows joined by lineEnd; at most count rows, the cursor's included. The
  // drawn rows start with the colour their first row started in.
  std::string drawn(std::size_t count, std::string_view lineEnd) const;
  std::string plain(std::size_t count, std::string_view lineEnd) const;

 private:
  struct Row {
    std::string startColour;
    std::string drawn;
    std::string plain;
  };
  static constexpr std::size_t kKept = 200;
  template <typename Part>
  std::string joined(std::size_t count, std::string_view lineEnd, Part part) const;

  std::deque<Row> rows_{Row{}};
  std::string colour_;
};

}  // namespace vel2lis
