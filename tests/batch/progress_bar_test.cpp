// The progress bar: what it shows in each width of terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "batch/progress_bar.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

// The standing reads: 0 of 1 documents done, 120 of 300 million bytes read, in 2 seconds. That
// gives 40%, 120 / 2 = 60 MB/s, and 180 / 60 = 3 seconds left.
TEST(ProgressBar, FitsTheTerminalWithAColumnToSpare) {
  const MessageTerminal::Standing standing{0, 1, 120'000'000, 300'000'000, 2.0};
  // The bar shrinks before anything is dropped: at 80 it has 17 cells, which makes the text 79
  // long, and 40% of 17 fills 6. Rate and time left go together: at 30 the 23 characters ending in
  // the rate would fit, yet both are gone. At 3 even "40%" would fill the line, so nothing is
  // shown.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {120, "vel2lis-batch [############..................] 40% 0/1 files, 120/300 MB, 60 MB/s, 0:03 left"},
      {80, "vel2lis-batch [######...........] 40% 0/1 files, 120/300 MB, 60 MB/s, 0:03 left"},
      {65, "40% 0/1 files, 120/300 MB, 60 MB/s, 0:03 left"},
      {40, "40% 120/300 MB, 60 MB/s, 0:03 left"},
      {30, "40% 120/300 MB"},
      {12, "40%"},
      {3, ""},
  };
  for (const auto& [width, text] : cases) {
    const std::string bar = MessageTerminal::barText(standing, width);
    EXPECT_EQ(bar, text) << width;
    // Strictly less, because a line that fills the last column can make a terminal wrap.
    EXPECT_LT(bar.size(), width) << width;
  }
}

TEST(ProgressBar, ShareRateAndTimeLeftInEachCase) {
  struct Case {
    const char* name;
    MessageTerminal::Standing standing;
    std::string text;
  };
  // Shares round down (2.5 of 4 million is 62%) and stay at 99% until every document is done. With
  // a total of 0 the share comes from the documents, 1 of 4 being 25%, and no time left is given.
  // The rate picks its unit apart from the sizes: 1000 kB/s stands beside 1/7201 MB, and the 7200
  // seconds left become 2:00:00.
  const Case cases[] = {
      {"small inputs count in kB",
       {1, 3, 2'500'000, 4'000'000, 1.0},
       "62% 1/3 files, 2500/4000 kB, 2500 kB/s, 0:01 left"},
      {"no size known: documents and bytes read", {1, 4, 30'000'000, 0, 3.0}, "25% 1/4 files, 30 MB read, 10 MB/s"},
      {"all bytes read, one document not done",
       {1, 2, 9'000'000, 9'000'000, 1.0},
       "99% 1/2 files, 9000/9000 kB, 9000 kB/s"},
      {"done", {2, 2, 9'000'000, 9'000'000, 1.0}, "100% 2/2 files, 9000/9000 kB, 9000 kB/s"},
      {"hours left", {0, 1, 1'000'000, 7'201'000'000, 1.0}, "0% 0/1 files, 1/7201 MB, 1000 kB/s, 2:00:00 left"},
      {"nothing read yet", {0, 1, 0, 50'000'000, 0.6}, "0% 0/1 files, 0/50 MB"},
  };
  for (const Case& c : cases) {
    // At 200 columns nothing has to give way, so the bar has its full 30 cells and the text after
    // "] " is complete.
    const std::string wide = MessageTerminal::barText(c.standing, 200);
    ASSERT_NE(wide.find("] "), std::string::npos) << c.name;
    EXPECT_EQ(wide.substr(wide.find("] ") + 2), c.text) << c.name;
    const auto filled = static_cast<std::size_t>(std::count(wide.begin(), wide.end(), '#'));
    // stoul stops at the percent sign, so the expected text supplies the share: 62 gives 62 * 30 /
    // 100 = 18 filled cells.
    EXPECT_EQ(filled, std::stoul(c.text) * 30 / 100) << c.name;
  }
}

// Small messages gather and large runs go straight out, all in the order
// they came, whatever was gathered before a large run.
TEST(MessageTerminal, MessagesReachTheDescriptorInOrder) {
  // The sizes lie on both sides of 64 KiB: justBelow and "x" add up to exactly 65,536 bytes, while
  // "a\n" and justBelow pass it by one.
  const std::string large(70 * 1024, 'L');
  const std::string justBelow(64 * 1024 - 1, 'j');
  const std::vector<std::vector<std::string>> cases = {
      {"un\n", large, "deux\n"},
      {large, large, "trois\n"},
      {justBelow, "x", large},
      {"a\n", justBelow, "b\n", "c\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    testkit::TempDir dir;
    const std::string path = dir.file("messages").string();
#ifdef O_BINARY
    constexpr int kBinary = O_BINARY;  // no line ends rewritten on Windows
#else
    constexpr int kBinary = 0;
#endif
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kBinary, 0600);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
      // The inner scope ends the terminal before its descriptor is closed.
      MessageTerminal terminal(fd, false);
      for (const std::string& text : cases[i]) {
        terminal.message(text);
        expected += text;
      }
      terminal.flush();
      EXPECT_TRUE(terminal.allWritten()) << i;
    }
    ::close(fd);
    EXPECT_EQ(dir.read("messages"), expected) << i;
  }
}

// A descriptor that takes no bytes: a large run written at once is a
// failure told, as gathered messages are at their flush.
TEST(MessageTerminal, AFailedWriteIsToldForRunsLargeAndSmall) {
  const std::vector<std::string> runs = {std::string(70 * 1024, 'L'), "petit\n"};
  for (const std::string& text : runs) {
    testkit::TempDir dir;
    dir.write("readonly", "");
    const std::string path = dir.file("readonly").string();
    // Writing through a descriptor opened for reading fails whatever the file's permissions are,
    // so the test holds for a privileged user too.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    MessageTerminal terminal(fd, false);
    terminal.message(text);
    // The short run may still be waiting in memory, so its failure can be asked for only after the
    // flush.
    terminal.flush();
    EXPECT_FALSE(terminal.allWritten()) << text.size();
    ::close(fd);
    EXPECT_EQ(dir.read("readonly"), "") << text.size();
  }
}

}  // namespace
}  // namespace vel2lis
