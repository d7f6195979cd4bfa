// Writing a file one block behind the conversion: a thread of its own puts
// each full block into the file while the next one is being produced, so
// the kernel's copy overlaps the translation instead of following it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace vel2lis {

class WriteBehind {
 public:
  // Starts the thread with every signal blocked, so that signals keep going
  // to the threads that wait for them. Throws std::system_error when no
  // thread can be had.
  explicit WriteBehind(int descriptor);
  // Waits for the block being written, then stops the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Starts writing block, whose bytes must stay as they are until the next
  // call to finish. Only after finish.
  void start(std::string_view block);
  // Waits until the block started last is written: 0, or its errno.
  int finish();

 private:
  void writeBlocks();

  const int descriptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view block_;
  bool busy_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace vel2lis
