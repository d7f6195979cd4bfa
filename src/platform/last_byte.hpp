// The last place of a byte in a range, as fast as the C library finds it.
#pragma once

#include <cstddef>
#include <cstring>

namespace vel2lis {

inline const char* findLastByte(const char* begin, std::size_t size, char byte) noexcept {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(begin, byte, size));
#else
  for (const char* at = begin + size; at != begin;) {
    if (*--at == byte) return at;
  }
  return nullptr;
#endif
}

}  // namespace vel2lis
