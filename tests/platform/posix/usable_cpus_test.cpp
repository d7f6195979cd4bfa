// The processor count every thread count starts from: what the affinity
// mask and the group's quota leave, not what the machine has.
#include "platform/usable_cpus.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vel2lis {
namespace {

std::vector<std::size_t> cpusInOurMask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  EXPECT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  std::vector<std::size_t> cpus;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  }
  return cpus;
}

// usableCpus() in a child held to the given processors; -1 when the mask
// could not be set.
int usableCpusUnderMask(const std::vector<std::size_t>& cpus) {
  const pid_t child = ::fork();
  if (child == 0) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (const std::size_t cpu : cpus) CPU_SET(cpu, &mask);
    if (::sched_setaffinity(0, sizeof mask, &mask) != 0) ::_exit(255);
    ::_exit(static_cast<int>(std::min(usableCpus(), 200u)));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

TEST(UsableCpus, FollowTheAffinityMask) {
  const std::vector<std::size_t> ours = cpusInOurMask();
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(usableCpusUnderMask({ours[0]}), 1);
  if (ours.size() >= 2) {
    EXPECT_EQ(usableCpusUnderMask({ours[0], ours[1]}), 2);
  }
  EXPECT_LE(usableCpus(), ours.size());
  EXPECT_GE(usableCpus(), 1u);
}

struct QuotaCase {
  const char* cpuMax;
  unsigned cpus;
  unsigned expected;
};

TEST(UsableCpus, ShrinkToTheGroupsQuotaRoundedUp) {
  const QuotaCase cases[] = {
      {"max 100000", 8, 8},  // no limit
      {"200000 100000", 8, 2},  // two processors' worth
      {"150000 100000", 8, 2},  // one and a half: rounded up
      {"50000 100000", 8, 1},  // half of one: still one
      {"800000 100000", 4, 4},  // a quota above the mask does not add any
      {"100000", 8, 8},  // no period
      {"100000 0", 8, 8},  // a period of 0 limits nothing
      {"", 8, 8},  // unreadable
      {"abc 100000", 8, 8},
      {"0 100000", 8, 8},
  };
  for (const QuotaCase& c : cases) {
    EXPECT_EQ(cpusWithinQuota(c.cpuMax, c.cpus), c.expected) << '"' << c.cpuMax << "\" on " << c.cpus;
  }
}

}  // namespace
}  // namespace vel2lis
