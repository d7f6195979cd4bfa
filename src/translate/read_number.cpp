// Reading a number the way the character-code escape #C reads its three
// characters, and writing a value back as plain digits.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/failure.hpp"
#include "translate/decimal_text.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr const char* kTypeMarkMismatch = "number that does not fit its type mark (% or &) after # or #C";

class NumberScanner {
 public:
  explicit NumberScanner(std::string_view text) : text_(text) {}

  double read() {
    while (at(' ', '\t', '\n')) ++index_;
    if (at('&')) {
      ++index_;
      return readBased();
    }
    return readDecimal();
  }

 private:
  bool more() const { return index_ < text_.size(); }
  char current() const { return text_[index_]; }
  template <class... Chars>
  bool at(Chars... choices) const {
    return more() && ((current() == choices) || ...);
  }
  // A decimal number ignores blanks wherever they stand.
  void skipDecimalBlanks() {
    while (at(' ', '\t', '\n', '\r')) ++index_;
  }
  bool takeSign() {
    if (!at('+', '-')) return false;
    return text_[index_++] == '-';
  }

  // "&H" hexadecimal, "&O" octal, and "&" with anything else octal from there.
  double readBased() {
    int base = 8;
    if (at('H', 'h')) {
      base = 16;
      ++index_;
    } else if (at('O', 'o')) {
      ++index_;
    }
    const bool negative = takeSign();
    double value = 0;
    bool anyDigit = false;
    for (int digit; more() && (digit = digitValue(current(), base)) >= 0; ++index_) {
      value = value * base + digit;
      anyDigit = true;
    }
    if (negative) value = -value;
    checkTypeMark(value, anyDigit);
    return value;
  }

  double readDecimal() {
    skipDecimalBlanks();
    const bool negative = takeSign();
    std::string number = "0";
    bool anyDigit = false;
    bool point = false;
    for (skipDecimalBlanks(); more(); skipDecimalBlanks()) {
      if (current() >= '0' && current() <= '9') {
        anyDigit = true;
      } else if (current() == '.' && !point) {
        point = true;
      } else {
        break;
      }
      number += text_[index_++];
    }
    const bool exponent = at('E', 'e', 'D', 'd');
    if (exponent) number += readExponent();
    skipDecimalBlanks();
    double value = 0;
    if (anyDigit) value = decimalValue(number);
    if (negative) value = -value;
    checkTypeMark(value, anyDigit && !point && !exponent);
    return value;
  }

  // After an exponent letter: an optional sign and digits, none meaning 0.
  std::string readExponent() {
    ++index_;
    skipDecimalBlanks();
    std::string exponent = takeSign() ? "e-0" : "e0";
    for (skipDecimalBlanks(); more() && current() >= '0' && current() <= '9'; skipDecimalBlanks()) {
      exponent += text_[index_++];
    }
    return exponent;
  }

  static int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      value = c - 'a' + 10;
    return value < base ? value : -1;
  }

  // "%" asks for a 16-bit whole number, "&" for a 32-bit one.
  void checkTypeMark(double value, bool whole) const {
    if (!more()) return;
    if (current() == '%' && !(whole && value >= INT16_MIN && value <= INT16_MAX)) {
      throw Failure(FailureKind::typeMismatch, kTypeMarkMismatch);
    }
    if (current() == '&' && !(whole && value >= INT32_MIN && value <= INT32_MAX)) {
      throw Failure(FailureKind::typeMismatch, kTypeMarkMismatch);
    }
  }

  std::string_view text_;
  std::size_t index_ = 0;
};

}  // namespace

double readNumber(std::string_view text) {
  // Every "#" reads its code letter: for one character the rules come down
  // to a digit's own value, a failure for "%" and 0 for anything else.
  if (text.size() == 1) {
    const char only = text[0];
    if (only >= '0' && only <= '9') return only - '0';
    if (only == '%') throw Failure(FailureKind::typeMismatch, kTypeMarkMismatch);
    return 0;
  }
  // The usual character code: digits alone.
  if (!text.empty() && text.size() <= 3 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int value = 0;
    for (const char digit : text) value = value * 10 + (digit - '0');
    return value;
  }
  return NumberScanner(text).read();
}

void appendMagnitudeText(std::string& text, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {  // the usual case: a whole number
    char digits[20];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), static_cast<std::int64_t>(magnitude));
    text.append(digits, written.ptr);
    return;
  }
  char digits[400];
  std::string_view plain(digits, writeShortestFixed(digits, magnitude));
  // Values below one are written without their leading zero: .5, .01
  if (plain.size() > 1 && plain.substr(0, 2) == "0.") plain.remove_prefix(1);
  text += plain;
}

std::string numberText(double value) {
  std::string result(value < 0 ? "-" : " ");
  appendMagnitudeText(result, value);
  return result;
}

}  // namespace vel2lis
