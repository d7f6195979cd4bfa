// Keeps the calling thread, and the threads and processes it starts, on two
// of the processors it may run on, for as long as it lives: the programs
// then count two processors, as on a machine that has two.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <cstddef>
#include <string>

namespace vel2lis::testkit {

#ifdef _WIN32
// Windows counts the processors of the process's affinity mask: the whole
// process keeps to two.
class OnTwoProcessors {
 public:
  OnTwoProcessors() {
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &before_, &system)) return;
    DWORD_PTR two = 0;
    int kept = 0;
    for (DWORD_PTR bit = 1; bit != 0 && kept < 2; bit <<= 1) {
      if ((before_ & bit) != 0) {
        two |= bit;
        ++kept;
      }
    }
    pinned_ = kept == 2 && ::SetProcessAffinityMask(::GetCurrentProcess(), two);
  }
  ~OnTwoProcessors() {
    if (pinned_) ::SetProcessAffinityMask(::GetCurrentProcess(), before_);
  }
  OnTwoProcessors(const OnTwoProcessors&) = delete;
  OnTwoProcessors& operator=(const OnTwoProcessors&) = delete;

  // False where there are not two processors to keep to.
  bool pinned() const { return pinned_; }

 private:
  DWORD_PTR before_ = 0;
  bool pinned_ = false;
};
#else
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
#endif

// A document dense enough to be shared out on two processors, and large
// enough (9 MiB) that a break can reach it well after its first lines.
inline std::string denseDocumentForTwoProcessors() {
  std::string document;
  while (document.size() < (std::size_t{9} << 20)) {
    for (int code = 0; code < 100; ++code) document += "#Z";
    document += std::string(3000, 'a') + "\r\n";
  }
  return document;
}

}  // namespace vel2lis::testkit
