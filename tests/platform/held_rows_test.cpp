#include "platform/held_rows.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel2lis {
namespace {

// The rows drawn again start in the colour their first row started in and
// keep each colour change where it was made; the plain rows have none.
TEST(HeldRows, RowsComeBackWithTheColourTheyStartedIn) {
  HeldRows rows;
  rows.colour("<red>");
  rows.glyphs("one");
  rows.lineBreak();
  rows.glyphs("two");
  rows.colour("<blue>");
  rows.glyphs("2");
  rows.lineBreak();
  rows.glyphs("thr");
  EXPECT_EQ(rows.drawn(3, "|"), "<red>one|two<blue>2|thr");
  EXPECT_EQ(rows.drawn(2, "|"), "<red>two<blue>2|thr");
  EXPECT_EQ(rows.drawn(1, "|"), "<blue>thr");
  EXPECT_EQ(rows.drawn(9, "|"), rows.drawn(3, "|"));
  EXPECT_EQ(rows.plain(2, "\n"), "two2\nthr");
  EXPECT_EQ(rows.drawn(0, "|"), "");
}

// A cleared screen holds one empty row in the colour last chosen; a long run
// holds its last 200 rows only.
TEST(HeldRows, ClearingAndTheRowsKept) {
  HeldRows rows;
  rows.colour("<red>");
  rows.glyphs("gone");
  rows.clear();
  EXPECT_EQ(rows.drawn(5, "|"), "<red>");
  EXPECT_EQ(rows.plain(5, "|"), "");
  for (int row = 0; row < 300; ++row) {
    rows.glyphs(std::to_string(row));
    rows.lineBreak();
  }
  const std::string all = rows.plain(1000, "\n");
  EXPECT_TRUE(all.starts_with("101\n102\n")) << all.substr(0, 20);
  EXPECT_TRUE(all.ends_with("299\n")) << all.substr(all.size() - 20);
}

}  // namespace
}  // namespace vel2lis
