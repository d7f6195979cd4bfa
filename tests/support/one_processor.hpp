// The calling thread held to one processor of those it may use, for an
// object's lifetime, as `taskset -c N` holds a program; the threads it
// starts meanwhile inherit the mask. POSIX only.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>

namespace vel2lis::testkit {

class OneProcessor {
 public:
  OneProcessor() {
    CPU_ZERO(&saved_);
    EXPECT_EQ(::sched_getaffinity(0, sizeof saved_, &saved_), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  }
  ~OneProcessor() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t saved_;
};

}  // namespace vel2lis::testkit
