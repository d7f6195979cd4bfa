/*
 * Climbs from one worker upward, judging each step by the rate over a full window. Once settled_
 * is set the count never rises again, though a lower allowed or noMoreWorkers can still reduce it.
 */
#include "batch/worker_growth.hpp"

#include <algorithm>

namespace vel2lis {

WorkerGrowth::WorkerGrowth(unsigned most, std::int64_t start, std::size_t window)
    : most_(std::max(most, 1u)), window_(std::max<std::size_t>(window, 1)), settled_(most <= 1), windowStart_(start) {}

bool WorkerGrowth::documentFinished(std::int64_t now, unsigned allowed) {
  std::lock_guard lock(mutex_);
  if (allowed < active_) {
    active_ = std::max(allowed, 1u);
    settled_ = true;
  }
  if (settled_ || ++inWindow_ < window_) return false;
  // At least 1, as the rate is divided by it.
  const std::int64_t elapsed = std::max<std::int64_t>(now - windowStart_, 1);
  const double rate = static_cast<double>(inWindow_) / static_cast<double>(elapsed);
  inWindow_ = 0;
  windowStart_ = now;
  // If one worker finished 64 documents in 64 ms, two must finish the next 64 within about 53 ms.
  if (active_ > 1 && rate < lastRate_ * kGain) {
    --active_;  // the worker added last did not pay for itself
    settled_ = true;
    return false;
  }
  lastRate_ = rate;
  if (active_ >= std::min(most_, allowed)) {
    settled_ = true;
    return false;
  }
  ++active_;
  return true;
}

void WorkerGrowth::noMoreWorkers() {
  std::lock_guard lock(mutex_);
  if (active_ > 1) --active_;  // the one counted as it was asked for
  settled_ = true;
}

bool WorkerGrowth::keeps(unsigned index) const {
  std::lock_guard lock(mutex_);
  return index < active_;
}

unsigned WorkerGrowth::workers() const {
  std::lock_guard lock(mutex_);
  return active_;
}

}  // namespace vel2lis
