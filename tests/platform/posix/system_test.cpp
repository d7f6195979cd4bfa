#include "platform/system.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace vel2lis {
namespace {

// Under a limit, the descriptors left are the limit less those open, one
// fewer for each descriptor opened.
TEST(FreeDescriptors, TheLimitLessTheOpenOnes) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::size_t open = 0;
  for (int fd = 0; fd < static_cast<int>(lowered.rlim_cur); ++fd) open += ::fcntl(fd, F_GETFD) >= 0 ? 1u : 0u;
  const std::size_t before = freeDescriptors();
  const int extra = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const std::size_t after = freeDescriptors();
  ::close(extra);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(before, lowered.rlim_cur - open);
  EXPECT_EQ(after, before - 1);
}

// A descriptor inherited above the limit takes no number a new file could
// have: it leaves as many free as before.
TEST(FreeDescriptors, OneOpenAboveTheLimitTakesNoneOfThem) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_GE(saved.rlim_cur, 200u);
  const int high = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 150);
  ASSERT_GE(high, 150);
  rlimit lowered = saved;
  lowered.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::size_t open = 0;
  for (int fd = 0; fd < 64; ++fd) open += ::fcntl(fd, F_GETFD) >= 0 ? 1u : 0u;
  const std::size_t left = freeDescriptors();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ::close(high);
  EXPECT_EQ(left, 64 - open);
}

}  // namespace
}  // namespace vel2lis
