/*
 * Carries the run's log by one of two routes that open chooses: straight to a descriptor, or
 * through a temporary file that close moves over the target. The first failure is kept in
 * failure_, which makes later writes return at once and stops the move. close has to be called
 * before the log is destroyed, since the destructor moves nothing into place and reports nothing.
 */
#include "batch/batch_log.hpp"

#include <cerrno>
#include <new>
#include <utility>

#include "base/failure.hpp"
#include "batch/batch_conversion.hpp"
#include "batch/batch_program.hpp"
#include "convert/exit_status.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system_errors.hpp"
#include "platform/system.hpp"
#include "convert/text_forms.hpp"

namespace vel2lis {

std::unique_ptr<BatchLog> BatchLog::open(const std::string& path) {
  std::unique_ptr<BatchLog> log(new BatchLog());
  // A device or FIFO (a terminal shared with the messages) takes each
  // record as it comes.
  const OpenedLog device = openLogDevice(path);
  if (device.error != 0) throw Failure(openFailure(device.error, true));
  // No error and a negative descriptor mean that path is to be written as a plain file.
  if ((log->fd_ = device.descriptor) >= 0) return log;
  const OutputTarget target = checkOutputTarget(path);
  for (const StaleTemporary& stale : removeStaleTemporaries(target.path)) {
    writeAll(kStandardError, "vel2lis-batch: note: removed " + visibleName(stale.name) +
                                 ", left unfinished by process " + std::to_string(stale.processId) +
                                 " of this host, which has ended\n");
  }
  log->target_ = target.path;
  log->temporary_.emplace(TemporaryFile::besideTarget(target));
  log->file_ = log->temporary_->takeFile();
  return log;
}

BatchLog::~BatchLog() {
  file_.reset();
  if (fd_ >= 0) closeDescriptor(fd_);
}

void BatchLog::write(std::string_view bytes) noexcept {
  if (failure_ != nullptr) return;
  if (fd_ >= 0) {
    if (const int error = writeAll(fd_, bytes)) failure_ = failureKindName(transferFailure(error));
    return;
  }
  try {
    // close gives file_ up, so nothing may be written to a plain file's log after it.
    file_->write(bytes);
  } catch (const Failure& failure) {
    failure_ = failure.detail();
  } catch (const std::bad_alloc&) {
    failure_ = "out of memory";
  }
}

std::optional<std::string> BatchLog::close() noexcept {
  if (fd_ >= 0) {
    // fd_ becomes -1 before the result is known, so the destructor cannot close the same number
    // again.
    if (const int error = closeDescriptor(std::exchange(fd_, -1)); error != 0 && failure_ == nullptr) {
      failure_ = failureKindName(transferFailure(error));
    }
  } else if (file_) {
    try {
      // The file is closed even after an earlier failure, but moved only when nothing has failed.
      // An error on closing throws past moveTo, which leaves the old log in place.
      std::exchange(file_, nullptr)->close();
      if (failure_ == nullptr) temporary_->moveTo(target_);
    } catch (const Failure& failure) {
      if (failure_ == nullptr) failure_ = failure.detail();
    }
  }
  temporary_.reset();  // removed unless moved into place
  if (failure_ == nullptr) return std::nullopt;
  return failure_;
}

int finishLog(std::unique_ptr<BatchLog> log, const std::string& name, int status) {
  if (!log) return status;
  if (const std::optional<std::string> failure = log->close()) {
    writeAll(kStandardError,
             "vel2lis-batch: error: cannot write the log file " + visiblePath(name) + ": " + *failure + "\n");
    // Only a status of done gives way: a usage error or a break's status says more and is kept.
    if (status == exitStatus::done) return exitStatus::documentFailed;
  }
  return status;
}

std::unique_ptr<BatchLog> openLogOrSay(const std::string& name) {
  try {
    return BatchLog::open(name);
  } catch (const Failure& failure) {
    reportUsageError("cannot write the log file " + visiblePath(name) + ": " + failure.detail());
    return nullptr;
  }
}

}  // namespace vel2lis
