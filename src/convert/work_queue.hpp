// A queue between threads: items in the order they were put in; a closed
// queue takes nothing more and gives what it holds, then nothing; a
// stopped one gives nothing at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vel2lis {

template <typename Item>
class WorkQueue {
 public:
  // False when the queue is closed.
  bool push(Item item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }
  // Several items with one wake-up, all or none; false when the queue is closed.
  template <typename Items>
  bool pushAll(const Items& items) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      std::size_t pushed = 0;
      try {
        for (const auto& item : items) {
          items_.push_back(item);
          ++pushed;
        }
      } catch (...) {
        for (; pushed > 0; --pushed) items_.pop_back();
        throw;
      }
    }
    ready_.notify_all();
    return true;
  }
  // The oldest item, waiting for one; none once closed and empty.
  std::optional<Item> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    std::optional<Item> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }
  // The oldest item if there is one, without waiting.
  std::optional<Item> tryPop() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    std::optional<Item> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }
  // How many items wait to be taken.
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // Drops what the queue holds; asks for no memory, so that it may be
  // called from a destructor.
  void stop() noexcept {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      items_.clear();
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Item> items_;
  bool closed_ = false;
};

}  // namespace vel2lis
