#include "batch/memory_shortage.hpp"

#include <algorithm>
#include <new>

namespace vel2lis {

ConversionGate::Place::Place(ConversionGate& gate) : gate_(gate) {
  std::unique_lock lock(gate_.mutex_);
  gate_.freed_.wait(lock, [&] { return gate_.taken_ < gate_.places_; });
  ++gate_.taken_;
  alone_ = gate_.places_ == 1;
}

ConversionGate::Place::~Place() {
  {
    const std::lock_guard lock(gate_.mutex_);
    --gate_.taken_;
  }
  gate_.freed_.notify_all();
}

void ConversionGate::narrow() noexcept {
  const std::lock_guard lock(mutex_);
  places_ = std::max(1u, std::min(places_, taken_ - 1));
}

bool ConversionGate::narrowFromOutside() noexcept {
  const std::lock_guard lock(mutex_);
  if (places_ == 1) return false;
  places_ = std::max(1u, std::min(places_, taken_));
  return true;
}

void AttemptReport::startAgain() noexcept {
  for (Counts* counts : {&messages_, &log_}) {
    counts->passedBefore = std::max(counts->passedBefore, counts->passed);
    counts->passed = 0;
  }
}

void AttemptReport::pass(std::string_view bytes, Counts& counts, void (DocumentReport::*to)(std::string_view)) {
  const std::uint64_t end = counts.passed + bytes.size();
  if (end > counts.passedBefore) {
    const std::uint64_t repeated = counts.passedBefore > counts.passed ? counts.passedBefore - counts.passed : 0;
    (report_.*to)(bytes.substr(static_cast<std::size_t>(repeated)));
  }
  counts.passed = end;
}

BatchResult convertWithinMemory(ConversionGate& gate, unsigned cores, DocumentReport& report,
                                const ConversionAttempt& attempt, const std::function<void()>& relieve) {
  AttemptReport attempts(report);
  AttemptLimits limits{cores, true, true};
  for (;;) {
    const ConversionGate::Place place(gate);
    limits.triedAgainOnShortage = !place.alone() || limits.cores > 1;
    BatchResult result;
    try {
      result = attempt(attempts, limits);
    } catch (const std::bad_alloc&) {
      if (!limits.triedAgainOnShortage) throw;
      result.outOfMemory = true;
    }
    if (!result.outOfMemory || !limits.triedAgainOnShortage) return result;
    // Fewer documents at once first; alone, then on one thread.
    if (place.alone()) {
      limits.cores = 1;
    } else {
      gate.narrow();
    }
    limits.first = false;
    attempts.startAgain();
    relieve();
  }
}

}  // namespace vel2lis
