/*
 * Reads the real-time clock and returns it as local time down to hundredths of a second.
 */
#include "platform/system_clock.hpp"

#include <time.h>

namespace vel2lis {

LocalTime SystemClock::now() {
  timespec instant{};
  ::clock_gettime(CLOCK_REALTIME, &instant);
  tm local{};
  ::localtime_r(&instant.tv_sec, &local);
  // tm counts years from 1900 and months from 0.
  return LocalTime{local.tm_year + 1900,
                   local.tm_mon + 1,
                   local.tm_mday,
                   local.tm_hour,
                   local.tm_min,
                   local.tm_sec,
                   static_cast<int>(instant.tv_nsec / 10'000'000)};
}

}  // namespace vel2lis
