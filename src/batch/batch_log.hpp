// The log file of a whole run: the records of every document, in order.
// Every write and the close are checked; after the first failure nothing
// more is written, and the failure is reported at the end. A plain file is
// written, in blocks behind the conversion, to a temporary file beside it
// and renamed over it at the end: a log that cannot be completed leaves the
// old one as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "platform/atomic_output.hpp"

namespace vel2lis {

class BatchLog {
 public:
  // Starts a log at path; a device or FIFO (such as /dev/stderr) is written
  // as it is. Throws Failure.
  static std::unique_ptr<BatchLog> open(const std::string& path);
  ~BatchLog();
  BatchLog(const BatchLog&) = delete;
  BatchLog& operator=(const BatchLog&) = delete;

  void write(std::string_view bytes) noexcept;
  // Closes the log, and puts a plain file in place: nothing when every byte
  // was stored, otherwise the cause.
  std::optional<std::string> close() noexcept;

 private:
  BatchLog() = default;

  int fd_ = -1;  // a device or FIFO
  std::optional<TemporaryFile> temporary_;  // for a plain file
  std::string target_;  // where the temporary file goes
  std::unique_ptr<OutputFile> file_;
  const char* failure_ = nullptr;
};

// Closes the run's log, when there is one, and gives the run's status:
// status, or a document's failure when the log could not be written whole
// (said on standard error with the log's name).
int finishLog(std::unique_ptr<BatchLog> log, const std::string& name, int status);

// The run's log, opened; none when it cannot be, which is said as a usage
// error.
std::unique_ptr<BatchLog> openLogOrSay(const std::string& name);

}  // namespace vel2lis
