// Whether a document shared out among threads goes faster than the calling
// thread alone went on its first lines. On a busy machine the threads wait
// for processors and for one another, and sharing can cost more than it
// gives: then translating threads are let go, one after each window of
// chunks that came in more slowly than the thread alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vel2lis {

class SharingCheck {
 public:
  // alone: the calling thread's rate alone, in bytes a second (0: never
  // let a thread go); windowChunks: chunks a rate is measured over; start:
  // when sharing out began, in nanoseconds of a steady clock. The first
  // window, which starts the threads and fills the pipeline, is not judged.
  SharingCheck(double aloneBytesPerSecond, std::size_t windowChunks, std::int64_t start) noexcept;

  // A chunk of so many input bytes was joined at now: true when a
  // translating thread is to go.
  bool joined(std::size_t bytes, std::int64_t now) noexcept;

 private:
  const double alone_;
  const std::size_t window_;
  std::int64_t windowStart_;
  std::size_t chunks_ = 0;
  std::int64_t bytes_ = 0;
  bool warmedUp_ = false;
};

// Now, in nanoseconds of a steady clock.
std::int64_t steadyNanoseconds() noexcept;

}  // namespace vel2lis
