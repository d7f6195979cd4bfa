#include "batch/worker_pool.hpp"

#include <chrono>
#include <cstdint>
#include <new>
#include <system_error>

namespace vel2lis {

namespace {

std::int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

unsigned WorkerPool::start(unsigned count, bool grows) {
  if (grows && count > 1) {
    growth_.emplace(count, steadyNow());
    count = 1;
  }
  const std::lock_guard lock(mutex_);
  try {
    while (started_ < count) {
      const unsigned number = started_;
      threads_.emplace_back([this, number] { worker_(number); });
      ++started_;
    }
  } catch (const std::system_error&) {
    // The workers started take every document between them.
  } catch (const std::bad_alloc&) {
    // The same: a thread's own memory is part of what it takes to start it.
  }
  if (started_ == 0) growth_.reset();  // the caller converts every document itself
  return started_;
}

bool WorkerPool::documentFinished(unsigned number, unsigned allowed) {
  if (!growth_) return true;
  if (growth_->documentFinished(steadyNow(), allowed)) add();
  return growth_->keeps(number);
}

// The new worker takes the next document.
void WorkerPool::add() {
  const std::lock_guard lock(mutex_);
  try {
    const unsigned number = started_;
    threads_.emplace_back([this, number] { worker_(number); });
    ++started_;
  } catch (const std::system_error&) {
    growth_->noMoreWorkers();
  } catch (const std::bad_alloc&) {
    growth_->noMoreWorkers();
  }
}

// Until none is left: a worker joined may have added another meanwhile.
void WorkerPool::join() {
  for (;;) {
    std::vector<std::thread> started;
    {
      const std::lock_guard lock(mutex_);
      started.swap(threads_);
    }
    if (started.empty()) return;
    for (std::thread& thread : started) thread.join();
  }
}

}  // namespace vel2lis
