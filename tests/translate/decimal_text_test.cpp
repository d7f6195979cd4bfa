// The portable decimal conversions (for libraries without floating-point
// charconv) against the standard library's, which this build has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "translate/decimal_text.hpp"

namespace vel2lis {
namespace {

// The library's conversions are the yardstick here, so a library without them must stop the build
// rather than leave the portable code with nothing to be checked against.
static_assert(__cpp_lib_to_chars >= 201611L, "this test compares against the library's own conversions");

std::string standardFixed(double magnitude) {
  // The text is built from the buffer and the writer's return value, so no terminating zero is
  // needed.
  char digits[kFixedRoom];
  return {digits, writeShortestFixed(digits, magnitude)};
}

std::string portableFixed(double magnitude) {
  char digits[kFixedRoom];
  return {digits, portable::writeShortestFixed(digits, magnitude)};
}

// The same bits: -0 and 0 differ, and so would two NaNs.
std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(DecimalText, DigitsReadAsTheLibraryReadsThem) {
  // Many of these sit at the edges of the double range. 1.7976931348623157e308 is the largest
  // double, and the same ending in 9 is too large to round to it. 2.4703282292062327e-324 lies
  // just under half the smallest subnormal and rounds to zero, while the one ending in 8 lies just
  // over. 9007199254740993 is 2^53 + 1, halfway between two doubles. Others have exponents far too
  // large for an int, or a zero with such an exponent.
  const char* const cases[] = {"0",
                               "00",
                               "0.",
                               "0.e0",
                               "065",
                               "01.5",
                               "0.5",
                               "0.1",
                               "0.3",
                               "09e9",
                               "01e2",
                               "0123.456e-012",
                               "01e308",
                               "01.7976931348623157e308",
                               "01.7976931348623159e308",
                               "01e400",
                               "01e99999999999999999999",
                               "01e-310",
                               "01e-400",
                               "02.4703282292062327e-324",
                               "02.4703282292062328e-324",
                               "0.5e-323",
                               "0e-0999999999999999999",
                               "09007199254740993",
                               "0123456789012345678901234567890",
                               "00.000000000000000000000000001e-290",
                               "02.2250738585072011e-308",
                               "02.2250738585072014e-308",
                               "01e-0",
                               "00.999999999999999999999999"};
  for (const char* digits : cases) {
    EXPECT_EQ(bitsOf(portable::decimalValue(digits)), bitsOf(decimalValue(digits))) << digits;
  }
}

TEST(DecimalText, RandomDigitStringsReadAlike) {
  // A fixed seed, so that a failing string comes up again on the next run.
  std::mt19937_64 random(24);
  // The exponents go past both ends of the double range, so overflow and underflow come up as well
  // as ordinary values.
  std::uniform_int_distribution<int> digit(0, 9), length(1, 25), exponent(-340, 320);
  for (int i = 0; i < 200000; ++i) {
    std::string digits = "0";
    const int count = length(random);
    for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + digit(random));
    // Two strings in three get a point, placed after the leading zero at the earliest and after
    // the last digit at the latest. With "0472" and a drawn 6, the place is 1 + 6 % 4 = 3, which
    // gives "047.2". The exponent is added afterwards, so the point cannot fall inside it.
    if (i % 3 != 0) digits.insert(1 + static_cast<std::size_t>(digit(random)) % digits.size(), ".");
    if (i % 2 == 0) digits += "e" + std::to_string(exponent(random));
    ASSERT_EQ(bitsOf(portable::decimalValue(digits)), bitsOf(decimalValue(digits))) << digits;
  }
}

TEST(DecimalText, ValuesAreWrittenWithTheLibrarysDigits) {
  // Values where the shortest digits are easy to get wrong: 0.1 + 0.2 needs 17 of them, 1e23 has
  // no exact double, and 4503599627370495.5 is the last double below 2^52, above which no
  // fractions are left. The neighbours of 1.0 are there because doubles lie twice as close below a
  // power of two as above it.
  const double cases[] = {0.0,
                          0.5,
                          0.1,
                          0.3,
                          1.5,
                          1e-7,
                          1.5e-7,
                          2.5e15,
                          1e15 + 0.5,
                          1e22,
                          1e23,
                          9007199254740992.0,
                          123456789012345678.0,
                          4503599627370495.5,
                          0.1 + 0.2,
                          1.0 / 3,
                          2.0 / 3,
                          1e-300,
                          1e300,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max(),
                          std::nextafter(1.0, 2.0),
                          std::nextafter(1.0, 0.0)};
  for (const double value : cases) EXPECT_EQ(portableFixed(value), standardFixed(value)) << value;
}

TEST(DecimalText, RandomValuesAreWrittenAlike) {
  std::mt19937_64 random(89);
  // The upper bound is the bit pattern of the largest finite double, so the draw covers zero,
  // subnormals and normal values but no infinity, NaN or negative number. Drawing patterns rather
  // than values spreads the cases over all the exponents.
  std::uniform_int_distribution<std::uint64_t> bits(0, 0x7FEF'FFFF'FFFF'FFFFull);
  std::uniform_int_distribution<int> digits(1, 6), scale(-12, 14);
  for (int i = 0; i < 100000; ++i) {
    double value;
    if (i % 2 == 0) {  // any finite double
      const std::uint64_t pattern = bits(random);
      std::memcpy(&value, &pattern, sizeof value);
    } else {  // a few digits at some scale, as documents write them
      // With 3 digits and a scale of -2, a remainder of 472 becomes about 4.72. Rounding in the
      // product does no harm, as both writers get the same double.
      value = static_cast<double>(bits(random) % static_cast<std::uint64_t>(std::pow(10, digits(random)))) *
              std::pow(10.0, scale(random));
    }
    // Stops at the first difference, so that one fault does not fill the log with thousands of
    // failures.
    ASSERT_EQ(portableFixed(value), standardFixed(value)) << value;
  }
}

}  // namespace
}  // namespace vel2lis
