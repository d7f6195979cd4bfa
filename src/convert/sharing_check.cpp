/*
 * Sums the joined bytes over a window of chunks and compares their rate with the calling thread's
 * own. Every full window resets the sums, so a slow stretch does not weigh on the next verdict.
 */
#include "convert/sharing_check.hpp"

#include <algorithm>
#include <chrono>

namespace vel2lis {

SharingCheck::SharingCheck(double aloneBytesPerSecond, std::size_t windowChunks, std::int64_t start) noexcept
    : alone_(aloneBytesPerSecond), window_(std::max<std::size_t>(windowChunks, 1)), windowStart_(start) {}

bool SharingCheck::joined(std::size_t bytes, std::int64_t now) noexcept {
  if (alone_ <= 0) return false;
  bytes_ += static_cast<std::int64_t>(bytes);
  if (++chunks_ < window_) return false;
  // At least one nanosecond, so that two equal clock readings cannot divide by zero.
  const double seconds = static_cast<double>(std::max<std::int64_t>(now - windowStart_, 1)) / 1e9;
  const double rate = static_cast<double>(bytes_) / seconds;
  chunks_ = 0;
  bytes_ = 0;
  windowStart_ = now;
  if (!warmedUp_) {
    warmedUp_ = true;
    return false;
  }
  return rate < alone_;
}

std::int64_t steadyNanoseconds() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vel2lis
