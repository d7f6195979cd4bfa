// The date and time of the title line and the log: SOURCE_DATE_EPOCH in UTC
// when it is set, otherwise the local clock; --date replaces the date.
#pragma once

#include <optional>
#include <string>

#include "batch/options.hpp"
#include "platform/clock.hpp"
#include "platform/system_clock.hpp"

namespace vel2lis {

// A SOURCE_DATE_EPOCH value as a UTC time: a whole number of seconds from
// 1970 up to the last second of 9999; nothing otherwise.
std::optional<LocalTime> parseEpoch(const std::string& text);
// SOURCE_DATE_EPOCH's time, when it is set; valid tells whether what is set
// is a time.
std::optional<LocalTime> fixedTime(bool& valid);

class BatchClock final : public Clock {
 public:
  BatchClock(std::optional<LocalTime> fixed, std::optional<CalendarDate> date) : fixed_(fixed), date_(date) {}

  LocalTime now() override;

 private:
  std::optional<LocalTime> fixed_;
  std::optional<CalendarDate> date_;
  SystemClock system_;
};

}  // namespace vel2lis
