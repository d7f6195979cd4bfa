#include "platform/usable_cpus.hpp"

#include <windows.h>

#include <bit>
#include <thread>

namespace vel2lis {

// The processors of the process's affinity mask (its processor group), which
// `start /affinity` and job objects narrow.
unsigned usableCpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace vel2lis
