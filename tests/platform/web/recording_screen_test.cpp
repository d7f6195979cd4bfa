#include "platform/web/recording_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vel2lis {
namespace {

std::string rowText(int number) { return "row " + std::to_string(number); }

struct KeptCase {
  int rowsWritten;
  bool cursorRowWritten;  // a last row without its line break
};

class RecordingScreenKeeps : public ::testing::TestWithParam<KeptCase> {};

// The last rows written are the ones kept, in order, and the count of the
// others is exact, wherever the rows stored again have come to.
TEST_P(RecordingScreenKeeps, TheLastRowsAndHowManyWereNot) {
  const KeptCase c = GetParam();
  RecordingScreen screen;
  for (int i = 1; i <= c.rowsWritten; ++i) screen.writeLine(rowText(i));
  int total = c.rowsWritten;
  if (c.cursorRowWritten) screen.writeText(rowText(++total));
  const int kept = std::min(total, static_cast<int>(RecordingScreen::kKeptRows));
  const auto rows = screen.rows();
  ASSERT_EQ(static_cast<int>(rows.size()), kept);
  EXPECT_EQ(screen.droppedRows(), total - kept);
  if (kept == 0) return;
  EXPECT_EQ(rows.front().bytes, rowText(total - kept + 1));
  EXPECT_EQ(rows.back().bytes, rowText(total));
  EXPECT_EQ(rows.back().slots.size(), rows.back().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(RowCounts, RecordingScreenKeeps,
                         ::testing::Values(KeptCase{0, false}, KeptCase{0, true}, KeptCase{1999, false},
                                           KeptCase{1999, true}, KeptCase{2000, false}, KeptCase{2000, true},
                                           KeptCase{2001, false}, KeptCase{2001, true}, KeptCase{2002, false},
                                           KeptCase{3998, false}, KeptCase{3999, false}, KeptCase{3999, true},
                                           KeptCase{4000, false}, KeptCase{25000, true}));

// Rows are stored again in the places of those no longer kept: each keeps
// its own slots, and nothing of the row stored there before.
TEST(RecordingScreen, SlotsStayWithTheirRowsWhenStorageIsUsedAgain) {
  RecordingScreen screen;
  for (int i = 1; i <= 5000; ++i) {
    screen.selectSlot(1 + i % 6);
    screen.writeLine(i % 2 == 0 ? rowText(i) + std::string(70, '.') : rowText(i));
  }
  const auto rows = screen.rows();
  ASSERT_EQ(static_cast<std::int64_t>(rows.size()), RecordingScreen::kKeptRows);
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const int number = 5000 - static_cast<int>(rows.size()) + 1 + static_cast<int>(at);
    ASSERT_EQ(rows[at].bytes, number % 2 == 0 ? rowText(number) + std::string(70, '.') : rowText(number));
    ASSERT_EQ(rows[at].slots, std::vector<int>(rows[at].bytes.size(), 1 + number % 6)) << "row " << number;
  }
}

}  // namespace
}  // namespace vel2lis
