#include "batch/batch_log.hpp"

#include <cerrno>
#include <new>
#include <utility>

#include "base/failure.hpp"
#include "platform/posix/posix_errors.hpp"
#include "platform/posix/descriptor_io.hpp"
#include "platform/posix/write_behind.hpp"
#include "platform/system.hpp"

namespace vel2lis {

std::unique_ptr<BatchLog> BatchLog::open(const std::string& path) {
  const OpenedLog opened = openLogFile(path);
  if (opened.descriptor < 0) throw Failure(openFailure(opened.error, true));
  std::unique_ptr<BatchLog> log(new BatchLog(opened.descriptor));
  if (opened.error != 0) throw Failure(transferFailure(opened.error));
  // A device or FIFO (a terminal shared with the messages) takes each
  // record as it comes.
  if (opened.plainFile) {
    try {
      log->blocks_ = std::make_unique<BlockWriter>(opened.descriptor);
    } catch (const std::bad_alloc&) {
      log->error_ = ENOMEM;  // told at the end, as a failed write would be
    }
  }
  return log;
}

BatchLog::~BatchLog() {
  finishBlocks();
  if (fd_ >= 0) closeDescriptor(fd_);
}

void BatchLog::write(std::string_view bytes) noexcept {
  if (error_ != 0) return;
  if (!blocks_) {
    error_ = writeAll(fd_, bytes);
    return;
  }
  try {
    error_ = blocks_->write(bytes);
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
  }
}

void BatchLog::finishBlocks() noexcept {
  if (!blocks_) return;
  if (const int error = blocks_->finish(); error_ == 0) error_ = error;
  blocks_.reset();
}

std::optional<std::string> BatchLog::close() noexcept {
  finishBlocks();
  if (const int error = closeDescriptor(std::exchange(fd_, -1)); error != 0 && error_ == 0) error_ = error;
  if (error_ == 0) return std::nullopt;
  return failureKindName(transferFailure(error_));
}

}  // namespace vel2lis
