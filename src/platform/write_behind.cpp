#include "platform/write_behind.hpp"

#include "platform/descriptor_io.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vel2lis {

namespace {

// Blocks every signal for the lifetime of the guard; a thread started
// meanwhile keeps that mask.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

WriteBehind::WriteBehind(int descriptor) : descriptor_(descriptor) {
  const AllSignalsBlocked blocked;
  thread_ = std::thread(&WriteBehind::writeBlocks, this);
}

WriteBehind::~WriteBehind() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::start(std::string_view block) {
  {
    std::unique_lock lock(mutex_);
    block_ = block;
    busy_ = true;
  }
  changed_.notify_all();
}

int WriteBehind::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  const int error = error_;
  error_ = 0;
  return error;
}

// A block handed over before the stop is still written in full.
void WriteBehind::writeBlocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;
    const std::string_view block = block_;
    lock.unlock();
    const int error = writeAll(descriptor_, block);
    lock.lock();
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vel2lis
