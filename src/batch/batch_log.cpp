#include "batch/batch_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "base/failure.hpp"
#include "platform/posix/posix_errors.hpp"
#include "platform/posix/descriptor_io.hpp"
#include "platform/posix/write_behind.hpp"

namespace vel2lis {

std::unique_ptr<BatchLog> BatchLog::open(const std::string& path) {
  // Non-blocking while opening, so that a FIFO with no reader fails at once
  // instead of hanging the run.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) throw Failure(openFailure(errno, true));
  std::unique_ptr<BatchLog> log(new BatchLog(fd));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat info {};
  const bool plainFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (plainFile && ::ftruncate(fd, 0) < 0) throw Failure(transferFailure(errno));
  // A device or FIFO (a terminal shared with the messages) takes each
  // record as it comes.
  if (plainFile) {
    try {
      log->blocks_ = std::make_unique<BlockWriter>(fd);
    } catch (const std::bad_alloc&) {
      log->error_ = ENOMEM;  // told at the end, as a failed write would be
    }
  }
  return log;
}

BatchLog::~BatchLog() {
  finishBlocks();
  if (fd_ >= 0) ::close(fd_);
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
  if (::close(std::exchange(fd_, -1)) < 0 && errno != EINTR && error_ == 0) error_ = errno;
  if (error_ == 0) return std::nullopt;
  return failureKindName(transferFailure(error_));
}

}  // namespace vel2lis
