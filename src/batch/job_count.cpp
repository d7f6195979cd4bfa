#include "batch/job_count.hpp"

#include <algorithm>
#include <string>

#include "platform/system.hpp"

namespace vel2lis {

namespace {

// A job holds its input, its temporary output and the directory that
// holds it, and a file for what it produces before its turn; a few more are
// kept for the run itself (the log, standard input's copy).
constexpr std::size_t kDescriptorsPerJob = 4;
constexpr std::size_t kDescriptorsForTheRun = 4;

constexpr std::size_t kDescriptorsOfOneJob = 3;
constexpr std::size_t kDescriptorsOfStandardInput = 1;
constexpr std::size_t kDescriptorsOfTheLog = 2;

}  // namespace

std::optional<std::string> tooFewDescriptors(const DescriptorNeeds& needs) {
  const std::size_t needed = kDescriptorsOfOneJob + (needs.standardInput ? kDescriptorsOfStandardInput : 0) +
                             (needs.log ? kDescriptorsOfTheLog : 0);
  const std::size_t free = freeDescriptors();
  if (free >= needed) return std::nullopt;
  return "vel2lis-batch: error: too few file descriptors: this run needs " + std::to_string(needed) +
         " besides those open, and " + std::to_string(free) + (free == 1 ? " is" : " are") +
         " left (raise ulimit -n by " + std::to_string(needed - free) + ")\n";
}

std::size_t jobsThatFit(std::size_t wanted) {
  const std::size_t free = freeDescriptors();
  const std::size_t fit = free > kDescriptorsForTheRun ? (free - kDescriptorsForTheRun) / kDescriptorsPerJob : 0;
  return std::clamp<std::size_t>(fit, 1, std::max<std::size_t>(wanted, 1));
}

}  // namespace vel2lis
