// A command tail that asks for the help or the version, and one that names a
// document, and the help text itself.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>

#include "driver/command_line.hpp"
#include "convert/messages.hpp"

namespace vel2lis {
namespace {

// No answer means the tail doesn't ask for information, which differs from an answer with an empty
// text.
struct TailCase {
  const char* tail;
  std::optional<std::string_view> answer;
};

// Leading spaces are skipped, then the rest must match an option exactly, case included. Even one
// trailing space, as in "--help ", makes it no request.
TEST(CommandLine, OnlyAWholeTailOfAnOptionAsksForInformation) {
  const TailCase cases[] = {
      {"--help", text::usage},
      {"-h", text::usage},
      {"/?", text::usage},
      {"   --help", text::usage},
      {"--version", text::version},
      {" --version", text::version},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"--help ", std::nullopt},
      {"--help book.89t", std::nullopt},
      {"book.89t --help", std::nullopt},
      {"--HELP", std::nullopt},
      {"-H", std::nullopt},
      {"-h.89t", std::nullopt},
      {"--versions", std::nullopt},
      {"/", std::nullopt},
  };
  for (const TailCase& c : cases) {
    // The optionals compare the characters of the texts, not their addresses.
    EXPECT_EQ(informationAsked(c.tail), c.answer) << '"' << c.tail << '"';
  }
}

TEST(CommandLine, HelpIsPlainAsciiInEightyColumns) {
  for (const std::string_view text : {text::usage, text::version, text::batchVersion}) {
    // Line lengths are measured only on reaching a line feed, so without a final one the last line
    // would go unchecked.
    ASSERT_TRUE(text.ends_with('\n'));
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << i;
      if (byte == '\n') {
        // At most 79 characters leave the last of eighty columns free, so a full line can't make a
        // terminal wrap.
        EXPECT_LE(i - lineStart, 79u) << text.substr(lineStart, i - lineStart);
        lineStart = i + 1;
      }
    }
  }
}

TEST(CommandLine, HelpNamesWhatAUserNeeds) {
  const std::string_view usage = text::usage;
  for (const char* part : {"usage: vel2lis [FILE]", "LOG.TXT", ".TXT", "upper-cased", "N ends", "Ctrl-C", "TERM=dumb",
                           "NO_COLOR", "--version", "Exit status: 0", "128+n", "vel2lis-batch"}) {
    // Each part is looked for letter by letter, so rewording the help can fail here with its
    // meaning unchanged.
    EXPECT_NE(usage.find(part), std::string_view::npos) << part;
  }
}

// Both programs' --version: the program, the build's version, then who holds
// the copyright and under which licence, in the same words.
TEST(CommandLine, VersionNamesTheProgramTheVersionAndTheLicence) {
  // Spelled out rather than taken from text::licenceNotice, so that a change to the shared notice
  // shows up here.
  const std::string licence = "Copyright (c) the vel2lis authors. Released under the MIT License";
  for (const auto& [text, program] : {std::pair{text::version, "vel2lis "}, {text::batchVersion, "vel2lis-batch "}}) {
    // The line feed is included, so the size of firstLine is also where the licence begins. With
    // no line feed, npos + 1 wraps to 0, firstLine is empty and the next check fails.
    const std::string_view firstLine = text.substr(0, text.find('\n') + 1);
    EXPECT_EQ(firstLine, program + std::string(VEL2LIS_VERSION) + "\n");
    EXPECT_EQ(text.substr(firstLine.size(), licence.size()), licence);
    EXPECT_EQ(text.substr(firstLine.size()), text::licenceNotice);
  }
  // The whole string has to match: three numbers with dots, such as 1.2.3, and no suffix.
  EXPECT_TRUE(std::regex_match(VEL2LIS_VERSION, std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)"))) << VEL2LIS_VERSION;
}

}  // namespace
}  // namespace vel2lis
