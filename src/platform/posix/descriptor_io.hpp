// Reading and writing a descriptor the one way every part of the platform
// does it: interrupted calls are retried, short writes are continued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vel2lis {

// Writes all of bytes: 0, or the errno of the failure (ENOSPC when the file
// takes no more bytes).
int writeAll(int descriptor, std::string_view bytes) noexcept;
// Reads up to capacity bytes: their count, 0 at the end, or -1 with errno
// set; an interrupted read is tried again.
std::ptrdiff_t readRetrying(int descriptor, char* buffer, std::size_t capacity) noexcept;
// The same at a file offset, leaving the file's position as it is.
std::ptrdiff_t readAtRetrying(int descriptor, char* buffer, std::size_t capacity, std::int64_t offset) noexcept;

}  // namespace vel2lis
