// The log file of a whole run: the records of every document, in order.
// Every write and the close are checked; after the first failure nothing
// more is written, and the failure is reported at the end. A plain file is
// written in blocks, behind the conversion, by a thread of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/write_behind.hpp"

namespace vel2lis {

class BatchLog {
 public:
  // Creates or truncates path; a device or FIFO (such as /dev/stderr) is
  // written as it is. Throws Failure.
  static std::unique_ptr<BatchLog> open(const std::string& path);
  ~BatchLog();
  BatchLog(const BatchLog&) = delete;
  BatchLog& operator=(const BatchLog&) = delete;

  void write(std::string_view bytes) noexcept;
  // Closes the log: nothing when every byte was stored, otherwise the cause.
  std::optional<std::string> close() noexcept;

 private:
  explicit BatchLog(int fd) noexcept : fd_(fd) {}
  void finishBlocks() noexcept;

  int fd_;
  int error_ = 0;
  std::unique_ptr<BlockWriter> blocks_;  // for a plain file
};

}  // namespace vel2lis
