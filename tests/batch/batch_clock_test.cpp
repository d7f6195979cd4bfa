// The batch program's dates: seconds since 1970 as a calendar, and a fixed
// date given on the command line.
#include <gtest/gtest.h>

#include "batch/batch_clock.hpp"

namespace vel2lis {
namespace {

TEST(Epoch, WholeSecondsFrom1970To9999) {
  const auto start = parseEpoch("1767225600");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->year, 2026);
  EXPECT_EQ(start->month, 1);
  EXPECT_EQ(start->hour, 0);
  const auto last = parseEpoch("253402300799");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->year, 9999);
  EXPECT_EQ(last->second, 59);
  for (const char* bad : {"", "-1", "1.5", "yesterday", "253402300800", "99999999999999999999", " 1"}) {
    EXPECT_FALSE(parseEpoch(bad)) << bad;
  }
}

TEST(BatchClock, DateReplacesTheDayOnly) {
  BatchClock clock(parseEpoch("1767225600"), CalendarDate{2026, 3, 7});
  const LocalTime now = clock.now();
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.month, 3);
  EXPECT_EQ(now.day, 7);
  EXPECT_EQ(now.hour, 0);
}

}  // namespace
}  // namespace vel2lis
