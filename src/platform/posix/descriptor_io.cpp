/*
 * Turns single system calls into whole transfers that report failure by their return value. Writes
 * and closes go through the replaceable table of fileCalls(), while both reads call the system
 * directly.
 */
#include "platform/descriptor_io.hpp"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace vel2lis {

namespace {

std::ptrdiff_t systemWrite(int descriptor, const void* bytes, std::size_t count) {
  return ::write(descriptor, bytes, count);
}

}  // namespace

FileCalls& fileCalls() noexcept {
  static FileCalls calls{systemWrite, ::close, ::renameat};
  return calls;
}

int closeOutput(int descriptor) noexcept {
  // Not tried again after EINTR: the number may already belong to a file another thread has just
  // opened.
  if (fileCalls().close(descriptor) == 0 || errno == EINTR) return 0;
  return errno;
}

int writeAll(int descriptor, std::string_view bytes, std::size_t* stored) noexcept {
  if (stored != nullptr) *stored = 0;
  while (!bytes.empty()) {
    const std::ptrdiff_t put = fileCalls().write(descriptor, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A count of 0 sets no errno, and going on would loop forever.
    if (put == 0) return ENOSPC;
    // If 4 of 10 bytes were taken, the next call gets the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(put));
    if (stored != nullptr) *stored += static_cast<std::size_t>(put);
  }
  return 0;
}

std::ptrdiff_t readRetrying(int descriptor, char* buffer, std::size_t capacity) noexcept {
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::ptrdiff_t readAtRetrying(int descriptor, char* buffer, std::size_t capacity, std::int64_t offset) noexcept {
  for (;;) {
    const ssize_t got = ::pread(descriptor, buffer, capacity, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace vel2lis
