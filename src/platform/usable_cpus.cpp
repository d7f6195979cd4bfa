/*
 * Turns the text of a processor quota into a processor count, answering cpus unchanged whenever
 * the text gives no usable limit.
 */
#include "platform/usable_cpus.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace vel2lis {

namespace {

// Reads a decimal number from the start of text and moves text past it.
bool takeNumber(std::string_view& text, std::uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{}) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

unsigned cpusWithinQuota(std::string_view cpuMax, unsigned cpus) {
  std::uint64_t quota = 0;
  std::uint64_t period = 0;
  // "max 100000" ends here, because its first field is no number.
  if (!takeNumber(cpuMax, quota) || cpuMax.empty() || cpuMax.front() != ' ') return cpus;
  cpuMax.remove_prefix(1);
  if (!takeNumber(cpuMax, period) || period == 0 || quota == 0) return cpus;
  // A quota of 150000 over a period of 100000 rounds up to 2, so 8 cpus become 2.
  const std::uint64_t allowed = std::max<std::uint64_t>(1, (quota + period - 1) / period);
  return static_cast<unsigned>(std::min<std::uint64_t>(allowed, cpus));
}

}  // namespace vel2lis
