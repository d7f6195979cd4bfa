#include "console/stream_io.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>

#include "console/transcript_console.hpp"
#include "platform/descriptor_channel.hpp"

namespace vel2lis {
namespace {

#ifndef _WIN32
// What the console wrote so far into its pipe.
std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

// During a long step the screen is shown a frame at a time: what is drawn
// waits at most one frame time, and no write comes sooner than that after
// the one before.
#endif

TEST(ChannelConsole, ShowsWhatIsDrawnAFrameAtATime) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: the test reads the screen through a pipe that does not block (pipe2, O_NONBLOCK)";
#else
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
  {
    DescriptorChannel channel(pipeEnds[1]);
    TranscriptConsole console(channel);
    console.flushIfDue();
    EXPECT_EQ(drain(pipeEnds[0]), "") << "nothing drawn, nothing written";
    const auto drawn = std::chrono::steady_clock::now();
    console.writeLine("first");
    console.flushIfDue();
    const std::string soon = drain(pipeEnds[0]);
    if (std::chrono::steady_clock::now() - drawn < ChannelConsole::kFrameTime) {
      EXPECT_EQ(soon, "");
    }
    std::this_thread::sleep_for(ChannelConsole::kFrameTime + std::chrono::milliseconds(10));
    console.flushIfDue();
    EXPECT_EQ(soon + drain(pipeEnds[0]), "first\n");
    const auto written = std::chrono::steady_clock::now();
    console.writeLine("second");
    console.flushIfDue();
    const std::string tooSoon = drain(pipeEnds[0]);
    if (std::chrono::steady_clock::now() - written < ChannelConsole::kFrameTime) {
      EXPECT_EQ(tooSoon, "");
    }
    console.flush();
    EXPECT_EQ(tooSoon + drain(pipeEnds[0]), "second\n");
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
#endif
}

}  // namespace
}  // namespace vel2lis
