// Finding the next byte that needs a rule. Most of a document is plain text,
// so the scans look at 32 bytes at a time (AVX2, when the processor has it)
// or 16 (SSE2, or WebAssembly's 128-bit vectors when built for them); the
// plain loop finishes the last few bytes.
//
// The last few bytes of a range are looked at with one more vector load that
// may read past the range's end, but never past the end of its memory page,
// so it cannot fault; the bytes beyond the end are masked out of the result.
// (This is why the vector scans are not instrumented by AddressSanitizer
// or ThreadSanitizer: the bytes beyond may belong to an object that another
// thread writes, and they are never used.)
//
// The AVX2 scan tests membership of any set with two table lookups: a byte
// is in the set when the entry for its low nibble and the entry for its high
// nibble share a bit. Each distinct high nibble of the set gets one bit, so a
// set may use at most eight different high nibbles.
#pragma once

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEL2LIS_X86 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VEL2LIS_WASM_SIMD 1
#endif

namespace vel2lis {

// The instructions a scan is built from. Every form gives the same answers;
// the one to use is chosen here, once, by what the processor offers, and
// tests can run each form the processor has.
enum class SimdForm { plain, sse2, avx2 };

inline bool processorHas(SimdForm form) noexcept {
#if VEL2LIS_X86
  return form != SimdForm::avx2 || __builtin_cpu_supports("avx2");
#else
  return form == SimdForm::plain;
#endif
}

inline SimdForm bestSimdForm() noexcept {
  static const SimdForm best = processorHas(SimdForm::avx2)   ? SimdForm::avx2
                               : processorHas(SimdForm::sse2) ? SimdForm::sse2
                                                              : SimdForm::plain;
  return best;
}

template <unsigned char... Bytes>
struct ByteSet {
  static constexpr std::array<bool, 256> members = [] {
    std::array<bool, 256> table{};
    ((table[Bytes] = true), ...);
    return table;
  }();
  static constexpr bool contains(unsigned char byte) noexcept { return members[byte]; }

  struct NibbleTables {
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};
  };

  static constexpr NibbleTables nibbleTables() {
    NibbleTables tables;
    int nextBit = 0;
    std::array<int, 16> bitOfHigh{};
    bitOfHigh.fill(-1);
    for (const unsigned char byte : {Bytes...}) {
      const int high = byte >> 4;
      if (bitOfHigh[static_cast<std::size_t>(high)] < 0) bitOfHigh[static_cast<std::size_t>(high)] = nextBit++;
      const auto bit = static_cast<std::uint8_t>(1u << bitOfHigh[static_cast<std::size_t>(high)]);
      tables.high[static_cast<std::size_t>(high)] = bit;
      tables.low[byte & 0x0F] = static_cast<std::uint8_t>(tables.low[byte & 0x0F] | bit);
    }
    if (nextBit > 8) throw "a byte set may use at most eight high nibbles";
    return tables;
  }
};

namespace scan {

template <class Set>
const char* plain(const char* from, const char* to) noexcept {
  while (from != to && !Set::contains(static_cast<unsigned char>(*from))) ++from;
  return from;
}

#if VEL2LIS_WASM_SIMD
// Which of the 16 bytes at p belong to Set, one bit a byte: the nibble
// table test of the AVX2 form, on 16 bytes.
template <class Set>
inline unsigned wasmHits(const char* at) noexcept {
  static constexpr typename Set::NibbleTables tables = Set::nibbleTables();
  const v128_t chunk = wasm_v128_load(at);
  const v128_t lows = wasm_i8x16_swizzle(wasm_v128_load(tables.low.data()), wasm_v128_and(chunk, wasm_i8x16_splat(15)));
  const v128_t highs = wasm_i8x16_swizzle(wasm_v128_load(tables.high.data()), wasm_u8x16_shr(chunk, 4));
  return wasm_i8x16_bitmask(wasm_i8x16_ne(wasm_v128_and(lows, highs), wasm_i8x16_splat(0)));
}

template <class Set>
const char* wasm128(const char* from, const char* to) noexcept {
  while (to - from >= 16) {
    if (const unsigned hits = wasmHits<Set>(from)) return from + __builtin_ctz(hits);
    from += 16;
  }
  return plain<Set>(from, to);
}
#endif

#if VEL2LIS_X86
// Whether a load of `bytes` bytes at p stays within p's page.
inline bool loadStaysInPage(const char* p, unsigned bytes = 32) noexcept {
  return (reinterpret_cast<std::uintptr_t>(p) & 4095u) <= 4096u - bytes;
}

// Which of the 16 bytes at p belong to Set, one bit a byte.
template <class Set>
__attribute__((target("sse2"))) inline unsigned sse2Hits(const char* at) noexcept {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hits = _mm_setzero_si128();
  [&]<unsigned char... Bytes>(ByteSet<Bytes...>*) {
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(Bytes))))), ...);
  }
  (static_cast<Set*>(nullptr));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

template <class Set>
__attribute__((target("sse2"))) const char* sse2(const char* from, const char* to) noexcept {
  while (to - from >= 16) {
    if (const unsigned hits = sse2Hits<Set>(from)) return from + __builtin_ctz(hits);
    from += 16;
  }
  return plain<Set>(from, to);
}

template <class Set>
__attribute__((target("avx2"), no_sanitize_address, no_sanitize_thread)) inline unsigned avx2Hits(
    const char* at) noexcept {
  static constexpr typename Set::NibbleTables tables = Set::nibbleTables();
  const __m256i lowTable =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.low.data())));
  const __m256i highTable =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.high.data())));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i lows = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(chunk, nibble));
  const __m256i highs = _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(chunk, 4), nibble));
  const __m256i misses = _mm256_cmpeq_epi8(_mm256_and_si256(lows, highs), _mm256_setzero_si256());
  return ~static_cast<unsigned>(_mm256_movemask_epi8(misses));
}

template <class Set>
__attribute__((target("avx2"), no_sanitize_address, no_sanitize_thread)) const char* avx2(const char* from,
                                                                                          const char* to) noexcept {
  // Runs are mostly a line's length, longer than one vector: 64 bytes are
  // looked at per step, so a run ends after few loop branches.
  while (to - from >= 64) {
    const std::uint64_t hits = avx2Hits<Set>(from) | (static_cast<std::uint64_t>(avx2Hits<Set>(from + 32)) << 32);
    if (hits != 0) return from + __builtin_ctzll(hits);
    from += 64;
  }
  if (to - from >= 32) {
    if (const unsigned hits = avx2Hits<Set>(from)) return from + __builtin_ctz(hits);
    from += 32;
  }
  if (from == to) return to;
  if (!loadStaysInPage(from)) return plain<Set>(from, to);
  const unsigned inRange = (1u << (to - from)) - 1u;  // fewer than 32 bytes are left
  const unsigned hits = avx2Hits<Set>(from) & inRange;
  return hits != 0 ? from + __builtin_ctz(hits) : to;
}
#endif

}  // namespace scan

// Which of the 64 bytes at p belong to Set, one bit a byte (bit 0 for p[0]).
// All 64 bytes must be readable. The vector forms are meant to be inlined
// into a caller compiled for the same instructions.
namespace mask {

template <class Set>
inline std::uint64_t plain(const char* p) noexcept {
  std::uint64_t hits = 0;
  for (unsigned i = 0; i < 64; ++i) {
    hits |= static_cast<std::uint64_t>(Set::contains(static_cast<unsigned char>(p[i]))) << i;
  }
  return hits;
}

// The widest form that needs no choice at run time: WebAssembly's vectors
// when built for them, else the plain loop.
template <class Set>
inline std::uint64_t portable(const char* p) noexcept {
#if VEL2LIS_WASM_SIMD
  std::uint64_t hits = 0;
  for (unsigned part = 0; part < 4; ++part) {
    hits |= static_cast<std::uint64_t>(scan::wasmHits<Set>(p + 16 * part)) << (16 * part);
  }
  return hits;
#else
  return plain<Set>(p);
#endif
}

#if VEL2LIS_X86
template <class Set>
__attribute__((target("sse2"))) inline std::uint64_t sse2(const char* p) noexcept {
  std::uint64_t hits = 0;
  for (unsigned part = 0; part < 4; ++part) {
    hits |= static_cast<std::uint64_t>(scan::sse2Hits<Set>(p + 16 * part)) << (16 * part);
  }
  return hits;
}

template <class Set>
__attribute__((target("avx2"))) inline std::uint64_t avx2(const char* p) noexcept {
  return scan::avx2Hits<Set>(p) | (static_cast<std::uint64_t>(scan::avx2Hits<Set>(p + 32)) << 32);
}

// The same for the last `count` (< 64) bytes of a range: the loads may read
// past its end but stay in its page, and the bits beyond are cleared.
template <class Set>
__attribute__((target("avx2"))) inline std::uint64_t avx2Tail(const char* p, std::size_t count) noexcept {
  return avx2<Set>(p) & ((std::uint64_t{1} << count) - 1);
}
#endif

}  // namespace mask

// The first byte in [from, to) that belongs to Set, or to.
template <class Set>
inline const char* findFirstOf(const char* from, const char* to) noexcept {
#if VEL2LIS_X86
  using Scan = const char* (*)(const char*, const char*) noexcept;
  static const Scan best = bestSimdForm() == SimdForm::avx2 ? &scan::avx2<Set> : &scan::sse2<Set>;
  return best(from, to);
#elif VEL2LIS_WASM_SIMD
  return scan::wasm128<Set>(from, to);
#else
  return scan::plain<Set>(from, to);
#endif
}

}  // namespace vel2lis
