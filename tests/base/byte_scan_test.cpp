// The vector scans against the plain loop: every start, every length, sets
// of different shapes, and ranges that end right before an unreadable page.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "guarded_page.hpp"
#include "base/byte_scan.hpp"

namespace vel2lis {
namespace {

using RuleBytes = ByteSet<0x0D, 0x0C, 0x97, 0xD7, 0xA8, 0xA9, 0x1B, 0x24, 0x5C, '#'>;
using LineStops = ByteSet<0x00, 0x0A, 0x0D, 0x1A>;
using Single = ByteSet<0xFF>;

// Takes each pair start <= end, the empty range among them, with the plain loop's answer as the
// reference. A failed ASSERT leaves this helper only, so the calling test still goes on to its
// next set.
template <class Set>
void expectAllScansAgree(const char* data, std::size_t size) {
  for (std::size_t start = 0; start <= size; ++start) {
    for (std::size_t end = start; end <= size; ++end) {
      const char* expected = scan::plain<Set>(data + start, data + end);
      ASSERT_EQ(findFirstOf<Set>(data + start, data + end), expected) << start << ".." << end;
#if VEL2LIS_X86
      ASSERT_EQ(scan::sse2<Set>(data + start, data + end), expected) << start << ".." << end;
      // The AVX2 scan is called directly here, so it must be skipped on a processor without those
      // instructions, where it would stop the program.
      if (__builtin_cpu_supports("avx2")) {
        ASSERT_EQ(scan::avx2<Set>(data + start, data + end), expected) << start << ".." << end;
      }
#endif
    }
  }
}

TEST(ByteScan, AgreesWithThePlainLoopOnRandomText) {
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string text(200, 'a');  // several 64-byte steps, a 32-byte one and a tail
  for (int round = 0; round < 20; ++round) {
    // About one byte in 40 takes a value from the whole range and the rest are lowercase letters,
    // so a text of 200 has some five such bytes with long runs between them.
    for (char& c : text)
      c = random() % 40 == 0 ? static_cast<char>(random() % 256) : 'a' + static_cast<char>(random() % 26);
    expectAllScansAgree<RuleBytes>(text.data(), text.size());
    expectAllScansAgree<LineStops>(text.data(), text.size());
    expectAllScansAgree<Single>(text.data(), text.size());
  }
}

TEST(ByteScan, EveryByteValueIsClassifiedRight) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  // In a run of 40 equal bytes the scan stops at the first one when the set holds that value;
  // otherwise it returns the end, which differs from the start.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(40, static_cast<char>(byte));
    const char* found = findFirstOf<RuleBytes>(one.data(), one.data() + one.size());
    EXPECT_EQ(found == one.data(), RuleBytes::contains(static_cast<unsigned char>(byte))) << byte;
  }
  expectAllScansAgree<RuleBytes>(all.data(), all.size());
}

TEST(ByteScan, NeverReadsIntoTheNextPage) {
  const testkit::GuardedPage page;
  std::memset(page.begin(), 'x', page.size());
  // Lengths 0 to 2 start after the '#' and must give the end; from length 3 on, RuleBytes stops at
  // end - 3. LineStops lacks '#', so it runs to the last readable byte each time.
  page.end()[-3] = '#';
  const char* end = page.end();
  for (std::size_t length = 0; length <= 200; ++length) {
    const char* start = end - length;
    const char* expected = scan::plain<RuleBytes>(start, end);
    EXPECT_EQ(findFirstOf<RuleBytes>(start, end), expected) << length;
    EXPECT_EQ(findFirstOf<LineStops>(start, end), end) << length;
  }
}

// The window masks: bit i set exactly when byte i belongs to the set, for
// every alignment of the 64 bytes.
template <class Set>
void expectMasksAgree(const char* data) {
  std::uint64_t expected = 0;
  for (unsigned i = 0; i < 64; ++i) {
    // The one is made 64 bits wide before the shift, as i reaches 63.
    if (Set::contains(static_cast<unsigned char>(data[i]))) expected |= std::uint64_t{1} << i;
  }
  ASSERT_EQ(mask::plain<Set>(data), expected);
#if VEL2LIS_X86
  ASSERT_EQ(mask::sse2<Set>(data), expected);
  if (__builtin_cpu_supports("avx2")) {
    ASSERT_EQ(mask::avx2<Set>(data), expected);
  }
#endif
}

TEST(ByteMask, MarksExactlyTheSetsBytesAtEveryAlignment) {
  std::mt19937 random(11);
  // The last start, 199, reads bytes 199 to 262 of the 264.
  std::string text(64 + 200, 'a');
  for (int round = 0; round < 50; ++round) {
    for (char& c : text) c = random() % 8 == 0 ? static_cast<char>(random() % 256) : 'a';
    for (std::size_t start = 0; start < 200; ++start) {
      expectMasksAgree<RuleBytes>(text.data() + start);
      expectMasksAgree<LineStops>(text.data() + start);
      expectMasksAgree<Single>(text.data() + start);
    }
  }
  std::string all(256, '\0');
  for (int byte = 0; byte < 256; ++byte) all[static_cast<std::size_t>(byte)] = static_cast<char>(byte);
  // Four windows, at 0, 64, 128 and 192, cover the 256 values once each.
  for (std::size_t start = 0; start + 64 <= all.size(); start += 64) expectMasksAgree<RuleBytes>(all.data() + start);
}

}  // namespace
}  // namespace vel2lis
