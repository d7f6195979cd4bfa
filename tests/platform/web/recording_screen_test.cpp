#include "platform/web/recording_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vel2lis {
namespace {

std::string rowText(int number) { return "row " + std::to_string(number); }

struct KeptCase {
  int rowsWritten;
  bool cursorRowWritten;  // a last row without its line break
};

class RecordingScreenKeeps : public ::testing::TestWithParam<KeptCase> {};

// The last rows written are the ones kept, in order, and the count of the
// others is exact, whether or not the front of the rows was just taken off.
TEST_P(RecordingScreenKeeps, TheLastRowsAndHowManyWereNot) {
  const KeptCase c = GetParam();
  RecordingScreen screen;
  for (int i = 1; i <= c.rowsWritten; ++i) screen.writeLine(rowText(i));
  int total = c.rowsWritten;
  if (c.cursorRowWritten) screen.writeText(rowText(++total));
  const int kept = std::min(total, static_cast<int>(RecordingScreen::kKeptRows));
  const auto rows = screen.shownRows();
  ASSERT_EQ(static_cast<int>(rows.size()), kept);
  EXPECT_EQ(screen.droppedRows(), total - kept);
  if (kept == 0) return;
  EXPECT_EQ(rows.front().bytes, rowText(total - kept + 1));
  EXPECT_EQ(rows.back().bytes, rowText(total));
  EXPECT_EQ(rows.back().slots.size(), rows.back().bytes.size());
  EXPECT_EQ(screen.rows().size(), rows.size());
}

INSTANTIATE_TEST_SUITE_P(RowCounts, RecordingScreenKeeps,
                         ::testing::Values(KeptCase{0, false}, KeptCase{0, true}, KeptCase{1999, false},
                                           KeptCase{1999, true}, KeptCase{2000, false}, KeptCase{2000, true},
                                           KeptCase{2001, false}, KeptCase{3998, false}, KeptCase{3999, false},
                                           KeptCase{3999, true}, KeptCase{4000, false}, KeptCase{25000, true}));

TEST(RecordingScreen, SlotsStayWithTheirRowsWhenTheFrontIsTakenOff) {
  RecordingScreen screen;
  for (int i = 1; i <= 5000; ++i) {
    screen.selectSlot(1 + i % 6);
    screen.writeLine(rowText(i));
  }
  const auto rows = screen.shownRows();
  ASSERT_EQ(rows.size(), RecordingScreen::kKeptRows);
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const int number = 5000 - static_cast<int>(rows.size()) + 1 + static_cast<int>(at);
    ASSERT_EQ(rows[at].bytes, rowText(number));
    ASSERT_EQ(rows[at].slots.front(), 1 + number % 6) << "row " << number;
  }
}

}  // namespace
}  // namespace vel2lis
