// A run of notice lines on the plain transcript: the same bytes, written at
// the same moments, as the lines shown one after the other.
#include "console/transcript_console.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "base/slotted_line.hpp"
#include "console/cp437.hpp"
#include "temp_dir.hpp"
#include "platform/descriptor_channel.hpp"

namespace vel2lis {
namespace {

#ifndef _WIN32
struct RunCase {
  const char* name;
  std::string before;  // written first, so the run may start mid-row
  std::vector<std::string> lines;
};

std::vector<RunCase> runCases() {
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("Code de format \x82\x85 ligne " + std::to_string(i));
  return {
      {"fitting lines", "", {"one", "\xb0\xb1\xb2 two", "three"}},
      {"an empty line", "", {"a", "", "b"}},
      {"eighty and eighty-one columns", "", {std::string(80, 'x'), std::string(81, 'y'), "z"}},
      {"a run started mid-row", "half a row", {"first", "second"}},
      {"past the size that flushes", "", many},
  };
}

// The bytes in the file the console wrote, once it is gone.
std::string transcriptOf(const testkit::TempDir& dir, const char* name, const RunCase& run, bool atOnce) {
  const std::string path = dir.file(name).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  {
    DescriptorChannel channel(fd);
    TranscriptConsole console(channel);
    console.writeText(run.before);
    std::vector<std::string> glyphs;
    std::vector<SlottedLine> lines;
    glyphs.reserve(run.lines.size());
    for (const std::string& line : run.lines) appendGlyphs(glyphs.emplace_back(), line);
    for (std::size_t i = 0; i < run.lines.size(); ++i)
      lines.push_back({static_cast<int>(i % 6) + 1, run.lines[i], glyphs[i]});
    if (atOnce) {
      console.writeSlottedLines(lines);
    } else {
      for (const SlottedLine& line : lines) {
        console.selectSlot(line.slot);
        console.writeLine(line.text, line.glyphs);
      }
    }
    EXPECT_EQ(console.column(), 0) << run.name;
    console.writeText("after");
  }
  ::close(fd);
  return testkit::readFile(path);
}

TEST(TranscriptConsole, ARunOfLinesGivesTheBytesOfEachInTurn) {
  testkit::TempDir dir;
  for (const RunCase& run : runCases()) {
    const std::string oneByOne = transcriptOf(dir, "ONE.TXT", run, false);
    EXPECT_EQ(transcriptOf(dir, "RUN.TXT", run, true), oneByOne) << run.name;
    EXPECT_NE(oneByOne.find("after"), std::string::npos) << run.name;
  }
}
#endif

}  // namespace
}  // namespace vel2lis
