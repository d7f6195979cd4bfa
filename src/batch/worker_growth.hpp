// How many workers convert a run of small documents at once. Each such
// document costs the system more than it costs the program (opening,
// creating and renaming files), and whether more threads get through them
// faster depends on the file system and on how busy the processors are:
// so the run starts with one worker and adds another only while the last
// one added raised the rate at which documents are finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vel2lis {

class WorkerGrowth {
 public:
  // Rates are compared over windows of `window` documents; an added worker
  // stays only when its window's rate beats the one before by `gain`.
  static constexpr double kGain = 1.2;

  // most: workers the run may have; start: the time the first worker
  // starts, in nanoseconds of a steady clock.
  WorkerGrowth(unsigned most, std::int64_t start, std::size_t window = 64);

  // A document finished at now, while at most `allowed` documents may be
  // converted at once (fewer once memory ran short): true when the caller
  // is to start one more worker (numbered workers() - 1). Workers beyond
  // those allowed are let go, and none is added again.
  bool documentFinished(std::int64_t now, unsigned allowed);
  // A worker could not be started: the run goes on with those it has.
  void noMoreWorkers();
  // Whether worker number `index` (from 0) goes on taking documents: the
  // last one added leaves when it did not pay.
  bool keeps(unsigned index) const;
  unsigned workers() const;

 private:
  mutable std::mutex mutex_;
  const unsigned most_;
  const std::size_t window_;
  unsigned active_ = 1;
  bool settled_ = false;
  std::size_t inWindow_ = 0;
  std::int64_t windowStart_;
  double lastRate_ = 0;  // documents a nanosecond, over the last window kept
};

}  // namespace vel2lis
