// Numbers, dates and times as the console, log and title line write them,
// and the two ways a file name reaches the program.
#include <gtest/gtest.h>

#include "case_names.hpp"

#include "convert/text_forms.hpp"

namespace vel2lis {
namespace {

// The first column holds the sign, a space for zero and above or a minus below, and one space
// follows the digits. countDigits gives the digits with neither.
TEST(ConsoleNumber, SignPositionDigitsAndSpace) {
  EXPECT_EQ(consoleNumber(812), " 812 ");
  EXPECT_EQ(consoleNumber(0), " 0 ");
  EXPECT_EQ(consoleNumber(-5), "-5 ");
  EXPECT_EQ(consoleNumber(5'000'000'000), " 5000000000 ");
  // The smallest value has no positive counterpart in 64 bits, so its digits can't be had by
  // simply negating it.
  EXPECT_EQ(consoleNumber(INT64_MIN), "-9223372036854775808 ");
  EXPECT_EQ(countDigits(12), "12");
}

TEST(ClockTexts, DateIsMonthDayYear) {
  EXPECT_EQ(dateText({2026, 3, 7, 10, 0, 0, 0}), "03-07-2026");
  // Widths are minimums: the year 999 is padded to 0999, while a month of 123 keeps its three
  // digits.
  EXPECT_EQ(dateText({999, 12, 31, 0, 0, 0, 0}), "12-31-0999");
  EXPECT_EQ(dateText({2026, 10, 9, 0, 0, 0, 0}), "10-09-2026");
  EXPECT_EQ(dateText({2026, 123, 0, 0, 0, 0, 0}), "123-00-2026");  // no field is ever cut
}

struct TimeCase {
  LocalTime time;
  const char* text;
};

// GoogleTest finds this overload by the type of its argument, so it must stay in the namespace of
// TimeCase.
void PrintTo(const TimeCase& c, std::ostream* out) { *out << testkit::printable(c.text); }

class TimeText : public ::testing::TestWithParam<TimeCase> {};

// The last field counts hundredths, and half a second rounds up: 49 leaves 09:05:07 alone, 50
// makes it 09:05:08. The carry runs through minutes and hours, so 09:59:59 with 99 gives 10:00:00,
// but it stops there: 23:59:59 with 50 gives 24:00:00, not midnight.
TEST_P(TimeText, RoundsHundredthsAndNeverWrapsHours) { EXPECT_EQ(timeText(GetParam().time), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, TimeText,
                         ::testing::Values(TimeCase{{2026, 1, 1, 9, 5, 7, 0}, "09:05:07"},
                                           TimeCase{{2026, 1, 1, 9, 5, 7, 49}, "09:05:07"},
                                           TimeCase{{2026, 1, 1, 9, 5, 7, 50}, "09:05:08"},
                                           TimeCase{{2026, 1, 1, 9, 59, 59, 99}, "10:00:00"},
                                           TimeCase{{2026, 1, 1, 23, 59, 59, 50}, "24:00:00"},
                                           TimeCase{{2026, 1, 1, 0, 0, 0, 0}, "00:00:00"}));

TEST(CommandLineName, LeadingSpacesGoLettersGoUp) {
  EXPECT_EQ(commandLineName("   doc.89t"), "DOC.89T");
  EXPECT_EQ(commandLineName("x.txt"), "X.TXT");
  EXPECT_EQ(commandLineName("\tdoc "), "\tDOC ");  // only spaces are removed, trailing ones stay
  EXPECT_EQ(commandLineName("\"a b\".89t"), "\"A B\".89T");
  EXPECT_EQ(commandLineName("caf\x82.89t"), "CAF\x82.89T");  // only a to z change
  // A carriage return ends the name, and what follows it is dropped.
  EXPECT_EQ(commandLineName("abc\rdef"), "ABC");
  EXPECT_EQ(commandLineName("    "), "");
  EXPECT_EQ(commandLineName(""), "");
}

// An empty name can be accepted, so accepted has to be looked at before name; for refused input
// the name here is only a filler.
struct PromptCase {
  const char* typed;
  bool accepted;
  const char* name;
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << testkit::printable(c.typed); }

class PromptedNameParsing : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptedNameParsing, FollowsTheLineInputRules) {
  const PromptedName got = parsePromptedName(GetParam().typed);
  EXPECT_EQ(got.accepted, GetParam().accepted) << GetParam().typed;
  if (GetParam().accepted) {
    EXPECT_EQ(got.name, GetParam().name) << GetParam().typed;
  }
}

// Spaces, tabs and line feeds before the name are dropped. A quoted name keeps its commas, may
// lack its closing quote, and allows only blanks after it. An unquoted one is refused at any
// comma, and loses its trailing spaces but not a trailing tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptedNameParsing,
    ::testing::Values(PromptCase{"Doc.89t", true, "Doc.89t"}, PromptCase{"  doc.89t  ", true, "doc.89t"},
                      PromptCase{"\t\ndoc.89t", true, "doc.89t"}, PromptCase{"\"a,b.89t\"", true, "a,b.89t"},
                      PromptCase{"  \"x y.89t\"  \t", true, "x y.89t"}, PromptCase{"\"open.89t", true, "open.89t"},
                      PromptCase{"\"a.89t\"b", false, ""}, PromptCase{"a,b.89t", false, ""},
                      PromptCase{"a.89t,", false, ""}, PromptCase{"", true, ""}, PromptCase{"   ", true, ""},
                      PromptCase{"my file.89t", true, "my file.89t"}, PromptCase{"a.89t\t", true, "a.89t\t"}));

}  // namespace
}  // namespace vel2lis
