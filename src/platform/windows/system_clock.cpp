/*
 * Reads the local wall clock, cutting milliseconds down to whole hundredths: 987 ms gives 98.
 */
#include "platform/system_clock.hpp"

#include <windows.h>

namespace vel2lis {

LocalTime SystemClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return LocalTime{
      local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds / 10};
}

}  // namespace vel2lis
