// The DOS name rules on their own, without a file system.
#include <gtest/gtest.h>

#include "failure_of.hpp"

#include <functional>
#include <optional>

#include "base/failure.hpp"
#include "platform/dos_names.hpp"

namespace vel2lis {
namespace {

using testkit::failureOf;

// The whole name is judged here, so both separators and bytes above 0x7F pass, while an empty name
// fails. A colon gives two results: "A:BOOK.89T" has it right after a leading letter and reports
// an unavailable device, but "DIR\A:B" has it further on and is a bad name.
TEST(DosNames, CharactersADosNameMayNotHold) {
  const std::vector<std::pair<std::string, std::optional<FailureKind>>> cases = {
      {"BOOK.89T", std::nullopt},
      {"DIR\\SUB/BOOK.89T", std::nullopt},
      {"caf\x82.89T", std::nullopt},
      {"", FailureKind::badFileName},
      {"A:BOOK.89T", FailureKind::deviceUnavailable},
      {"BO\tOK", FailureKind::badFileName},
      {"BO\x7FOK", FailureKind::badFileName},
      {"A|B", FailureKind::badFileName},
      {"A\"B", FailureKind::badFileName},
      {"A*B", FailureKind::badFileName},
      {"DIR\\A:B", FailureKind::badFileName},
  };
  for (const auto& [name, kind] : cases) {
    // An empty optional stands for a name that is accepted without a failure.
    EXPECT_EQ(failureOf([&] { checkNameCharacters(name); }), kind) << name;
  }
}

TEST(DosNames, ComponentsThatAreDevicesOrHidden) {
  // The part before the dot decides, in either case, so "nul.txt" is a device. It must match
  // whole: "CONTENTS" only begins with CON, and "COM0" and "LPT10" fall outside the numbered
  // ports.
  const std::vector<std::pair<std::string, std::optional<FailureKind>>> cases = {
      {"BOOK.89T", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"CONTENTS.89T", std::nullopt},
      {"COM0", std::nullopt},
      {"LPT10", std::nullopt},
      {"CON", FailureKind::deviceUnavailable},
      {"nul.txt", FailureKind::deviceUnavailable},
      {"Com1.89T", FailureKind::deviceUnavailable},
      {"LPT9", FailureKind::deviceUnavailable},
      {"AUX", FailureKind::deviceUnavailable},
      {"PRN.X", FailureKind::deviceUnavailable},
      {".TXT", FailureKind::badFileName},
      {"", FailureKind::badFileName},
  };
  for (const auto& [component, kind] : cases) {
    EXPECT_EQ(failureOf([&] { checkNameComponent(component); }), kind) << component;
  }
}

TEST(DosNames, SplitAtEitherSeparator) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(splitNameComponents("BOOK.89T"), (Parts{"BOOK.89T"}));
  EXPECT_EQ(splitNameComponents("A\\B/C"), (Parts{"A", "B", "C"}));
  // One leading separator adds no component, unlike a doubled or trailing one, whose empty
  // component checkNameComponent refuses.
  EXPECT_EQ(splitNameComponents("\\ROOT\\F"), (Parts{"ROOT", "F"}));
  EXPECT_EQ(splitNameComponents("A\\\\B"), (Parts{"A", "", "B"}));
  EXPECT_EQ(splitNameComponents("DIR\\"), (Parts{"DIR", ""}));
}

TEST(DosNames, CaseIsIgnoredForAToZOnly) {
  EXPECT_TRUE(sameIgnoringCase("Book.89t", "BOOK.89T"));
  // In code page 437 these bytes are é and É.
  EXPECT_FALSE(sameIgnoringCase("caf\x82", "CAF\x90"));  // no case outside a to z
  EXPECT_FALSE(sameIgnoringCase("BOOK", "BOOKS"));
  // The brace directly follows z in ASCII, so a range one too long would change it.
  EXPECT_EQ(upperCased("a-z\x82{}"), "A-Z\x82{}");
}

}  // namespace
}  // namespace vel2lis
