#include "batch/job_count.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace vel2lis {

namespace {

// A job holds its input, its temporary output and the directory that
// holds it, and a file for what it produces before its turn; a few more are
// kept for the run itself (the log, standard input's copy).
constexpr std::size_t kDescriptorsPerJob = 4;
constexpr std::size_t kDescriptorsForTheRun = 4;

}  // namespace

std::size_t jobsThatFit(std::size_t wanted) {
  const std::size_t free = freeDescriptors();
  const std::size_t fit = free > kDescriptorsForTheRun ? (free - kDescriptorsForTheRun) / kDescriptorsPerJob : 0;
  return std::clamp<std::size_t>(fit, 1, std::max<std::size_t>(wanted, 1));
}

}  // namespace vel2lis
