// How many processors this process may really keep busy: not the machine's
// count, but what its affinity mask and its group's processor quota leave.
#pragma once

#include <string_view>

namespace vel2lis {

// The processors the process may use now, at least 1. Every choice of a
// thread count starts here.
unsigned usableCpus();

// The processors that a quota in the form of a cgroup's cpu.max ("QUOTA
// PERIOD" in microseconds, or "max PERIOD") lets cpus shrink to, rounded up;
// cpus when the text sets no limit or cannot be read as one.
unsigned cpusWithinQuota(std::string_view cpuMax, unsigned cpus);

}  // namespace vel2lis
