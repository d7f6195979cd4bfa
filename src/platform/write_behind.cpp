#include "platform/write_behind.hpp"

#include "platform/descriptor_io.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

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

WriteBehind::WriteBehind(int descriptor, std::size_t blockSize, std::size_t mostWaiting)
    : descriptor_(descriptor), blockSize_(blockSize), mostWaiting_(mostWaiting) {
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

int WriteBehind::handOver(std::unique_ptr<char[]>& block, std::size_t size) {
  std::unique_lock lock(mutex_);
  std::unique_ptr<char[]> next;
  if (free_.empty() && made_ < mostWaiting_) {
    next = std::make_unique_for_overwrite<char[]>(blockSize_);  // before the block is taken, should it fail
    ++made_;
  }
  if (error_ == 0) {
    waiting_.push_back({std::move(block), size});
    changed_.notify_all();
  }
  if (!next && !block) {
    changed_.wait(lock, [this] { return !free_.empty(); });
    next = std::move(free_.back());
    free_.pop_back();
  }
  if (next) block = std::move(next);
  return std::exchange(error_, 0);
}

int WriteBehind::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
  return std::exchange(error_, 0);
}

// Blocks handed over before the stop are still written in full. After a
// failed write the blocks waiting are dropped: what follows a lost block
// must not reach the file.
void WriteBehind::writeBlocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    if (waiting_.empty()) return;
    Block block = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    lock.unlock();
    const int error = writeAll(descriptor_, std::string_view(block.bytes.get(), block.size));
    lock.lock();
    writing_ = false;
    free_.push_back(std::move(block.bytes));
    if (error != 0) {
      error_ = error;
      for (Block& dropped : waiting_) free_.push_back(std::move(dropped.bytes));
      waiting_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace vel2lis
