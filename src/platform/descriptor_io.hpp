// Reading and writing a descriptor the one way every part of the platform
// does it: interrupted calls are retried, short writes are continued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vel2lis {

// The calls by which every output file and log reaches the file system:
// its writes, its close and the rename that puts it in place. Tests put
// calls of their own here to make one of them fail; nothing else changes
// them.
struct FileCalls {
  std::ptrdiff_t (*write)(int descriptor, const void* bytes, std::size_t count);
  int (*close)(int descriptor);
  int (*renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
};
FileCalls& fileCalls() noexcept;
// Closes through fileCalls(): 0, or the errno of the failure (an
// interrupted close has closed the descriptor and is no failure).
int closeOutput(int descriptor) noexcept;

// Writes all of bytes: 0, or the errno of the failure (ENOSPC when the file
// takes no more bytes). stored, when given, gets the bytes the file took,
// those of a short write before the failure included.
int writeAll(int descriptor, std::string_view bytes, std::size_t* stored = nullptr) noexcept;
// Reads up to capacity bytes: their count, 0 at the end, or -1 with errno
// set; an interrupted read is tried again.
std::ptrdiff_t readRetrying(int descriptor, char* buffer, std::size_t capacity) noexcept;
// The same at a file offset, leaving the file's position as it is.
std::ptrdiff_t readAtRetrying(int descriptor, char* buffer, std::size_t capacity, std::int64_t offset) noexcept;

}  // namespace vel2lis
