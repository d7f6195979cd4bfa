/*
 * Ends a block-written output and turns error numbers into Failure; the first failure is kept in
 * failedWith_, which later writes and close report again without handing the block writer more
 * bytes.
 */
#include "platform/block_output.hpp"

#include <utility>

#include "base/failure.hpp"
#include "platform/system_errors.hpp"

namespace vel2lis {

BlockOutputFile::~BlockOutputFile() {
  if (fd_ < 0) return;
  // Dropped with the channel: whatever cannot be stored is lost anyway,
  // and nothing follows a failure.
  if (failedWith_ != 0) {
    blocks_.abandon();
  } else {
    blocks_.finish(true);
  }
  closing_.dropped(fd_);
}

void BlockOutputFile::close() {
  // Giving up fd_ before anything can throw keeps the destructor from closing the same descriptor
  // again.
  const int descriptor = std::exchange(fd_, -1);
  int error = failedWith_ != 0 ? failedWith_ : blocks_.finish();
  if (error != 0 && failedWith_ == 0) failed(error);
  // The descriptor is closed even after a failed write, but an earlier error wins: 28 from writing
  // and 5 from closing throws for 28.
  if (const int closing = closing_.afterWriting(descriptor, error == 0); error == 0) error = closing;
  if (error != 0) throw Failure(transferFailure(error));
}

void BlockOutputFile::check(int error) {
  if (error == 0) return;
  if (failedWith_ == 0) failed(error);
  throw Failure(transferFailure(error));
}

// Both callers first test that failedWith_ is 0, so the stop and any cutting back happen once.
void BlockOutputFile::failed(int error) noexcept {
  failedWith_ = error;
  lastLineKept_ = blocks_.stopAfterFailure(cutsBack_);
}

}  // namespace vel2lis
