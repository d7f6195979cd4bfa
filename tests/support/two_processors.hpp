// Keeps the calling thread, and the threads and processes it starts, on two
// of the processors it may run on, for as long as it lives: the programs
// then count two processors, as on a machine that has two.
#pragma once

#include <sched.h>

#include <cstddef>

namespace vel2lis::testkit {

class OnTwoProcessors {
 public:
  OnTwoProcessors() {
    CPU_ZERO(&before_);
    if (::sched_getaffinity(0, sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < 2) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) CPU_SET(cpu, &two);
    }
    pinned_ = ::sched_setaffinity(0, sizeof two, &two) == 0;
  }
  ~OnTwoProcessors() {
    if (pinned_) ::sched_setaffinity(0, sizeof before_, &before_);
  }
  OnTwoProcessors(const OnTwoProcessors&) = delete;
  OnTwoProcessors& operator=(const OnTwoProcessors&) = delete;

  // False where there are not two processors to keep to.
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

}  // namespace vel2lis::testkit
