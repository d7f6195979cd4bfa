/*
 * Reads the time once and splits it into local calendar fields, so the seconds and the hundredths
 * belong to the same moment.
 */
#include "platform/web/page_clock.hpp"

#include <ctime>

namespace vel2lis {

LocalTime PageClock::now() {
  std::timespec moment{};
  std::timespec_get(&moment, TIME_UTC);
  std::tm local{};
  const std::time_t seconds = moment.tv_sec;
  localtime_r(&seconds, &local);
  // 987654321 nanoseconds become 98 hundredths.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(moment.tv_nsec / 10'000'000)};
}

}  // namespace vel2lis
