/*
 * Pins how a conversion is split between worker threads and the calling thread, given the
 * processor count and how far a probe of the text grew in translation. Fixed cases come first, for
 * one processor, then for two and three, where little growth means no sharing. A sweep over
 * processor counts then checks that one more processor never means fewer translating threads.
 */
#include "convert/shared_out_conversion.hpp"

#include <gtest/gtest.h>

namespace vel2lis {
namespace {

constexpr std::int64_t kLarge = 100'000'000;
constexpr std::int64_t kProbe = 1'000'000;
constexpr std::int64_t kSparse = 1'020'000;  // text that grows by 2 % in translation
constexpr std::int64_t kDense = 1'220'000;

TEST(Sharing, NoneOnOneProcessorOrForASmallDocument) {
  for (const unsigned cores : {0u, 1u}) {
    EXPECT_FALSE(mayShareOut(cores, kLarge)) << cores;
    EXPECT_EQ(sharingFor(cores, kProbe, kDense), Sharing{}) << cores;
  }
  EXPECT_FALSE(mayShareOut(64, 1'000'000));
  EXPECT_TRUE(mayShareOut(2, kLarge));
}

TEST(Sharing, OnTwoAndThreeProcessorsOnlyDenseTextAndTheCallerTranslatesToo) {
  for (const unsigned cores : {2u, 3u}) {
    EXPECT_EQ(sharingFor(cores, kProbe, kSparse), Sharing{}) << cores;
    EXPECT_EQ(sharingFor(cores, kProbe, kDense), (Sharing{cores - 1, true})) << cores;
  }
  // The threshold is inclusive: 1,000,000 bytes grown to 1,100,000 are shared out, 1,099,999 are
  // not.
  EXPECT_EQ(sharingFor(2, kProbe, kProbe * 11 / 10), (Sharing{1, true}));
  EXPECT_EQ(sharingFor(2, kProbe, kProbe * 11 / 10 - 1), Sharing{});
}

// Threads translating, the calling thread counted when it translates too.
unsigned translating(const Sharing& sharing) { return sharing.workers + (sharing.callerTranslates ? 1 : 0); }

TEST(Sharing, NeverFewerTranslatingOnMoreProcessors) {
  for (const std::int64_t grownTo : {kSparse, kDense}) {
    unsigned before = 0;
    for (unsigned cores = 1; cores <= 256; ++cores) {
      const Sharing sharing = sharingFor(cores, kProbe, grownTo);
      EXPECT_GE(translating(sharing), before) << cores << " processors, grown to " << grownTo;
      EXPECT_LT(sharing.workers, cores) << "a processor is left for the thread that joins, on " << cores;
      EXPECT_LE(translating(sharing), cores) << cores;
      before = translating(sharing);
    }
    // Without this, a function that never shared anything out would pass the whole sweep.
    EXPECT_GT(before, 1u);
  }
}

}  // namespace
}  // namespace vel2lis
