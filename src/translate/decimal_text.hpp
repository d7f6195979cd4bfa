// Decimal text to a double and back, as exactly as the standard library's
// floating-point character conversions do it. Where the library has them
// they are used directly; a library without them (the one that compiles
// the page) gets the same results from strtod and snprintf.
#pragma once

#include <charconv>
#include <iterator>
#include <cstddef>
#include <string>
#include <string_view>

namespace vel2lis {

// Room for any double in plain digits, the shortest that reads back.
inline constexpr std::size_t kFixedRoom = 400;

namespace portable {

// The value of digits with an optional point and exponent ("0123.4e-05");
// 0 when the value is out of a double's range.
double decimalValue(std::string_view digits);
// Writes a non-negative value in plain digits, with the fewest that read
// back as the same double; gives their count.
std::size_t writeShortestFixed(char (&digits)[kFixedRoom], double magnitude);

}  // namespace portable

#if defined(__cpp_lib_to_chars)

inline double decimalValue(std::string_view digits) {
  double value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

inline std::size_t writeShortestFixed(char (&digits)[kFixedRoom], double magnitude) {
  const auto written = std::to_chars(std::begin(digits), std::end(digits), magnitude, std::chars_format::fixed);
  return static_cast<std::size_t>(written.ptr - digits);
}

#else

inline double decimalValue(std::string_view digits) { return portable::decimalValue(digits); }
inline std::size_t writeShortestFixed(char (&digits)[kFixedRoom], double magnitude) {
  return portable::writeShortestFixed(digits, magnitude);
}

#endif

}  // namespace vel2lis
