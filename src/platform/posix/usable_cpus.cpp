#include "platform/usable_cpus.hpp"

#include <sched.h>

#include <fstream>
#include <string>
#include <thread>

namespace vel2lis {

namespace {

unsigned cpusInAffinityMask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

// The process's group in the unified hierarchy ("0::/PATH"), empty when
// there is none.
std::string unifiedGroup() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (line.starts_with("0::")) return line.substr(3);
  }
  return {};
}

// A group's quota binds its children too: the smallest on the way up counts.
unsigned cpusWithinGroupQuotas(unsigned cpus) {
  std::string group = unifiedGroup();
  if (group.empty() || group.front() != '/') return cpus;
  for (;;) {
    std::ifstream limit("/sys/fs/cgroup" + (group == "/" ? std::string() : group) + "/cpu.max");
    std::string cpuMax;
    if (std::getline(limit, cpuMax)) cpus = cpusWithinQuota(cpuMax, cpus);
    if (group == "/") return cpus;
    const std::size_t slash = group.rfind('/');
    group.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace

unsigned usableCpus() { return cpusWithinGroupQuotas(cpusInAffinityMask()); }

}  // namespace vel2lis
