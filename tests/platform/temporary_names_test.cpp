/*
 * Checks the names built for temporary files from an output's name, a host tag and a maker's
 * number. The tag goes into a prefix or a full pattern, and temporaryMaker takes such a name apart
 * again, given the same output and host.
 */
#include "platform/temporary_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel2lis {
namespace {

TEST(TemporaryNames, FitADirectoryEntryWhateverTheOutputsName) {
  const std::string host = hostTag("a-rather-long-host-name.example.org-and-more");
  EXPECT_EQ(host.size(), 32u);
  for (const std::size_t length : {1u, 100u, 200u, 255u, 400u}) {
    // Besides the copied name, the pattern spends 60 bytes: the leading dot, 9 for the marker, 32
    // for the host, 10 digits, two dashes and six X's. Only the copy can shrink.
    const std::string pattern = temporaryPattern(std::string(length, 'n'), host, 4294967295u);
    EXPECT_LE(pattern.size(), kLongestEntryName) << length;
    EXPECT_TRUE(pattern.ends_with(".vel2lis-" + host + "-4294967295-XXXXXX")) << pattern;
  }
}

TEST(TemporaryNames, AreNeverCutInsideACharacter) {
  std::string name;
  while (name.size() < 300) name += "\xC3\xA9";  // é
  const std::string prefix = temporaryPrefix(name, "h");
  // Skips the leading dot and stops before the marker. Every character here takes two bytes, so an
  // odd length would mean a split one.
  const std::string copy = prefix.substr(1, prefix.find(".vel2lis-") - 1);
  EXPECT_EQ(copy.size() % 2, 0u);
  EXPECT_EQ(name.substr(0, copy.size()), copy);
}

TEST(TemporaryNames, HostTagHasNoSlashNorControlBytes) {
  EXPECT_EQ(hostTag("a/b\nc"), "a_b_c");
  EXPECT_EQ(hostTag(""), "host");
}

TEST(TemporaryNames, TheMakerIsReadBackOnlyFromATemporaryOfThatOutputAndHost) {
  struct Case {
    const char* entry;
    std::optional<std::uint64_t> maker;
  };
  const Case cases[] = {
      {".B.TXT.vel2lis-h-123-abcdef", 123},          {".B.TXT.vel2lis-h-1-Zz09_x", 1},
      {".B.TXT.vel2lis-g-123-abcdef", std::nullopt},  // another host
      {".C.TXT.vel2lis-h-123-abcdef", std::nullopt},  // another output
      {".B.TXT.vel2lis-h-123-abcde", std::nullopt},  // cut short
      {".B.TXT.vel2lis-h--abcdef", std::nullopt},    {".B.TXT.vel2lis-h-12x-abcdef", std::nullopt},
      {".B.TXT.vel2lis-abcdef", std::nullopt},  // made before names carried a host
  };
  for (const Case& c : cases) EXPECT_EQ(temporaryMaker(c.entry, "B.TXT", "h"), c.maker) << c.entry;
  const std::string longName(300, 'L');  // its copy in the name is shortened, the same way each time
  // The unfilled XXXXXX passes as the six-character ending.
  EXPECT_EQ(temporaryMaker(temporaryPattern(longName, "h", 77), longName, "h"), 77u);
}

}  // namespace
}  // namespace vel2lis
