// Break requests (Ctrl-C, SIGTERM, SIGHUP) arrive asynchronously; the
// conversion asks at safe points whether one is waiting.
#pragma once

namespace vel2lis {

class Interrupts {
 public:
  virtual ~Interrupts() = default;
  // The number of the signal that asked the program to stop, or 0.
  virtual int pendingBreak() const noexcept = 0;
};

}  // namespace vel2lis
