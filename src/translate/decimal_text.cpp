#include "translate/decimal_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vel2lis::portable {

double decimalValue(std::string_view digits) {
  const std::string terminated(digits);
  const double value = std::strtod(terminated.c_str(), nullptr);
  // Out of range leaves the value as it was: overflow gives 0 too, and an
  // underflow to zero is zero either way.
  return std::isinf(value) ? 0 : value;
}

namespace {

bool readsBackAs(const char* text, double value) { return std::strtod(text, nullptr) == value; }

// The fewest significant digits that read back as value (1 to 17), and the
// decimal exponent of the first of them.
struct ShortestDigits {
  int count;
  int exponent;
};

ShortestDigits shortestDigits(double value) {
  char scientific[40];
  for (int count = 1;; ++count) {
    std::snprintf(scientific, sizeof scientific, "%.*e", count - 1, value);
    if (count == 17 || readsBackAs(scientific, value)) {
      const char* mark = std::strchr(scientific, 'e');
      return {count, std::atoi(mark + 1)};
    }
  }
}

}  // namespace

// A whole number is written exactly: every form of it has as many digits,
// and the exact one is nearest. Otherwise the fewest fractional digits that
// read back, rounded to nearest.
std::size_t writeShortestFixed(char (&digits)[kFixedRoom], double magnitude) {
  if (magnitude == std::floor(magnitude)) {
    return static_cast<std::size_t>(std::snprintf(digits, kFixedRoom, "%.0f", magnitude));
  }
  const ShortestDigits shortest = shortestDigits(magnitude);
  int fraction = std::max(1, shortest.count - 1 - shortest.exponent);
  for (;; ++fraction) {
    const int count = std::snprintf(digits, kFixedRoom, "%.*f", fraction, magnitude);
    if (readsBackAs(digits, magnitude)) return static_cast<std::size_t>(count);
  }
}

}  // namespace vel2lis::portable
