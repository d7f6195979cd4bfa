#include "batch/batch_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "base/failure.hpp"
#include "platform/posix_errors.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/write_behind.hpp"

namespace vel2lis {

namespace {

// The log's blocks, as the output's: few hand-overs, a few waiting.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kMostBlocksWaiting = 6;

}  // namespace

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
  log->inBlocks_ = plainFile;
  return log;
}

BatchLog::~BatchLog() {
  finishBlocks();
  if (fd_ >= 0) ::close(fd_);
}

void BatchLog::write(std::string_view bytes) noexcept {
  if (!inBlocks_) {
    if (error_ == 0) error_ = writeAll(fd_, bytes);
    return;
  }
  while (!bytes.empty() && error_ == 0) {
    if (!block_) {
      block_.reset(new (std::nothrow) char[kBlockSize]);
      if (!block_) {
        error_ = ENOMEM;
        return;
      }
    }
    const std::size_t taken = std::min(bytes.size(), kBlockSize - used_);
    std::memcpy(block_.get() + used_, bytes.data(), taken);
    used_ += taken;
    bytes.remove_prefix(taken);
    if (used_ == kBlockSize) writeBlock();
  }
}

void BatchLog::writeBlock() noexcept {
  const std::size_t size = std::exchange(used_, 0);
  if (!behind_) {
    try {
      behind_ = std::make_unique<WriteBehind>(fd_, kBlockSize, kMostBlocksWaiting);
    } catch (...) {  // no thread to be had: the block is written here and now
      error_ = writeAll(fd_, std::string_view(block_.get(), size));
      return;
    }
  }
  try {
    if (const int error = behind_->handOver(block_, size)) error_ = error;
  } catch (...) {
    error_ = ENOMEM;
  }
}

void BatchLog::finishBlocks() noexcept {
  if (error_ == 0 && used_ > 0) writeBlock();
  used_ = 0;
  if (!behind_) return;
  if (const int error = behind_->finish(); error_ == 0) error_ = error;
  behind_.reset();
}

std::optional<std::string> BatchLog::close() noexcept {
  finishBlocks();
  if (::close(std::exchange(fd_, -1)) < 0 && errno != EINTR && error_ == 0) error_ = errno;
  if (error_ == 0) return std::nullopt;
  return failureKindName(transferFailure(error_));
}

}  // namespace vel2lis
