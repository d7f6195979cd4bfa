/*
 * Defines a calendar time down to hundredths and the interface that supplies it.
 */
#pragma once

namespace vel2lis {

struct LocalTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
};

}  // namespace vel2lis
