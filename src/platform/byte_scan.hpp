// Finding the next byte that needs a rule. Most of a document is plain text,
// so the scans look at 16 bytes at a time where the machine allows it.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel2lis {

// The first byte in [from, to) that is one of Bytes, or to.
template <unsigned char... Bytes>
inline const char* findFirstOf(const char* from, const char* to) noexcept {
#if defined(__SSE2__)
  while (to - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(Bytes))))), ...);
    if (const int mask = _mm_movemask_epi8(hits)) return from + __builtin_ctz(static_cast<unsigned>(mask));
    from += 16;
  }
#endif
  for (; from != to; ++from) {
    const auto byte = static_cast<unsigned char>(*from);
    if (((byte == Bytes) || ...)) return from;
  }
  return to;
}

}  // namespace vel2lis
