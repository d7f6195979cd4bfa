// Reading the three characters of a character-code escape, and writing the
// value back as plain digits.
#include <gtest/gtest.h>

#include "printers.hpp"

#include "case_names.hpp"

#include <optional>

#include "base/failure.hpp"
#include "translate/translate.hpp"

namespace vel2lis {
namespace {

// text goes to readNumber, value is what it must give, and digits is compared with
// numberText(value) from its second character on. In rows that expect a failure digits is not
// looked at, so it stays empty.
struct NumberCase {
  const char* text;
  std::optional<double> value;  // nothing: reading fails
  const char* digits;  // number text without its sign position
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << testkit::printable(c.text); }

const NumberCase kNumberCases[] = {
    {"065", 65, "65"},
    {"233", 233, "233"},
    {"7ab", 7, "7"},
    {"abc", 0, "0"},
    {"-12", -12, "12"},
    {" 65", 65, "65"},
    {"6 5", 65, "65"},
    {"1E2", 100, "100"},
    {"9D9", 9e9, "9000000000"},
    {"1.5", 1.5, "1.5"},
    {".5x", 0.5, ".5"},
    {"&HF", 15, "15"},
    {"&hf", 15, "15"},
    {"&17", 15, "15"},
    {"12%", 12, "12"},
    {"%12", std::nullopt, ""},
    {"1.%", std::nullopt, ""},
    {"", 0, "0"},
    {"&O7", 7, "7"},
    {"&o7", 7, "7"},
    {"+12", 12, "12"},
    {"1E-", 1, "1"},
    {".1E", 0.1, ".1"},
    {"-&1", std::nullopt, ""},
    {"12&", 12, "12"},
    {"1E%", std::nullopt, ""},
    {".01", 0.01, ".01"},
    {"1d1", 10, "10"},
    {"5e-", 5, "5"},
    {"1 %", 1, "1"},
    {". %", std::nullopt, ""},
    {"E5%", std::nullopt, ""},
    {"-E5", 0, "0"},
    {"\r&1", std::nullopt, ""},
    {"\t&7", 7, "7"},
    {"\n12", 12, "12"},
    {"&-7", -7, "7"},
    {"&H-", 0, "0"},
    {"&x1", 0, "0"},
    {"&8", 0, "0"},
    {"&H%", std::nullopt, ""},
    {"&7%", 7, "7"},
    {"1.2.", 1.2, "1.2"},
    {"..5", 0, "0"},
    {"--5", 0, "0"},
    {"99%", 99, "99"},
    {"&", 0, "0"},
    {"%", std::nullopt, ""},
    {"5", 5, "5"},
    {"x", 0, "0"},
    {".", 0, "0"},
};

class ReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, GivesValueAndDigits) {
  const NumberCase& c = GetParam();
  // A failing row must throw Failure with the kind typeMismatch. The handler catches no other
  // type, so a different exception escapes it and fails the test by itself. If nothing is thrown,
  // FAIL reports that and leaves the function.
  if (!c.value) {
    try {
      readNumber(c.text);
      FAIL() << "expected reading \"" << c.text << "\" to fail";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::typeMismatch);
    }
    return;
  }
  const double value = readNumber(c.text);
  EXPECT_DOUBLE_EQ(value, *c.value) << '"' << c.text << '"';
  // numberText puts a space or a minus in front, and substr(1) drops it: -12 gives "-12" and
  // compares as "12", 0.5 gives " .5" and compares as ".5".
  EXPECT_EQ(numberText(value).substr(1), c.digits) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadNumber, ::testing::ValuesIn(kNumberCases));

TEST(NumberText, SignPositionAndPlainDigits) {
  EXPECT_EQ(numberText(0), " 0");
  // Negative zero gets the space and not a minus, so the sign position must not follow the sign
  // bit.
  EXPECT_EQ(numberText(-0.0), " 0");
  EXPECT_EQ(numberText(812), " 812");
  EXPECT_EQ(numberText(-12), "-12");
  EXPECT_EQ(numberText(-0.5), "-.5");
  EXPECT_EQ(numberText(100), " 100");
  EXPECT_EQ(numberText(1.25), " 1.25");
  EXPECT_EQ(numberText(9e9), " 9000000000");
}

// These texts are longer than the three characters of an escape, which leaves room for the limits:
// % takes -32768 to 32767, and & takes 2147483647 but not one more.
TEST(ReadNumber, TypeMarkRanges) {
  EXPECT_EQ(readNumber("32767%"), 32767);
  EXPECT_THROW(readNumber("32768%"), Failure);
  EXPECT_EQ(readNumber("-32768%"), -32768);
  EXPECT_EQ(readNumber("2147483647&"), 2147483647.0);
  EXPECT_THROW(readNumber("2147483648&"), Failure);
}

}  // namespace
}  // namespace vel2lis
