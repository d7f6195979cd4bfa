#include "batch/batch_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "base/failure.hpp"
#include "platform/posix/descriptor_io.hpp"
#include "platform/posix/posix_errors.hpp"

namespace vel2lis {

namespace {

// A device or FIFO at path, opened for writing; -1 when path is a plain
// file or nothing. Non-blocking while opening, so that a FIFO with no
// reader fails at once instead of hanging the run.
int openUnlessPlainFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) < 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw Failure(openFailure(errno, true));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::unique_ptr<BatchLog> BatchLog::open(const std::string& path) {
  std::unique_ptr<BatchLog> log(new BatchLog());
  // A device or FIFO (a terminal shared with the messages) takes each
  // record as it comes.
  if ((log->fd_ = openUnlessPlainFile(path)) >= 0) return log;
  const OutputTarget target = checkOutputTarget(path);
  log->target_ = target.path;
  log->temporary_.emplace(TemporaryFile::besideTarget(target));
  log->file_ = log->temporary_->takeFile();
  return log;
}

BatchLog::~BatchLog() {
  file_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void BatchLog::write(std::string_view bytes) noexcept {
  if (failure_ != nullptr) return;
  if (fd_ >= 0) {
    if (const int error = writeAll(fd_, bytes)) failure_ = failureKindName(transferFailure(error));
    return;
  }
  try {
    file_->write(bytes);
  } catch (const Failure& failure) {
    failure_ = failure.detail();
  } catch (const std::bad_alloc&) {
    failure_ = "out of memory";
  }
}

std::optional<std::string> BatchLog::close() noexcept {
  if (fd_ >= 0) {
    if (const int error = closeOutput(std::exchange(fd_, -1)); error != 0 && failure_ == nullptr) {
      failure_ = failureKindName(transferFailure(error));
    }
  } else if (file_) {
    try {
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

}  // namespace vel2lis
