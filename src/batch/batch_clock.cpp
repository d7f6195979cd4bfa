/*
 * Supplies the time from an optional fixed time or else the system clock, then lays an optional
 * date over it while the time of day stays.
 */
#include "batch/batch_clock.hpp"

#include <cstdlib>
#include <ctime>

#include "platform/system.hpp"

namespace vel2lis {

namespace {

constexpr long long kLastSecondOf9999 = 253402300799;  // 9999-12-31 23:59:59 UTC

}  // namespace

std::optional<LocalTime> parseEpoch(const std::string& text) {
  // Twelve digits cannot overflow std::stoll, and admitting digits alone keeps out signs, spaces
  // and text it would throw on.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const long long seconds = std::stoll(text);
  if (seconds > kLastSecondOf9999) return std::nullopt;
  std::tm utc{};
  if (!utcCalendar(seconds, utc)) return std::nullopt;
  return LocalTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0};
}

LocalTime BatchClock::now() {
  LocalTime time = fixed_ ? *fixed_ : system_.now();
  if (date_) {
    time.year = date_->year;
    time.month = date_->month;
    time.day = date_->day;
  }
  return time;
}

// Unset gives nothing with valid true; set but unusable, even empty, gives nothing with valid
// false.
std::optional<LocalTime> fixedTime(bool& valid) {
  valid = true;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return std::nullopt;
  std::optional<LocalTime> time = parseEpoch(epoch);
  valid = time.has_value();
  return time;
}

}  // namespace vel2lis
