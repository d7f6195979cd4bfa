#include "convert/document_conversion.hpp"

#include <gtest/gtest.h>

namespace vel2lis {
namespace {

constexpr std::int64_t kLarge = 100'000'000;

TEST(TranslatingThreads, NoneOnFewProcessorsOrForASmallDocument) {
  for (const unsigned cores : {0u, 1u, 2u, 3u}) EXPECT_EQ(translatingThreadsFor(cores, kLarge), 0u) << cores;
  EXPECT_EQ(translatingThreadsFor(64, 1'000'000), 0u);
}

TEST(TranslatingThreads, NeverFewerOnMoreProcessors) {
  unsigned before = 0;
  for (unsigned cores = 1; cores <= 256; ++cores) {
    const unsigned threads = translatingThreadsFor(cores, kLarge);
    EXPECT_GE(threads, before) << cores;
    EXPECT_LT(threads, cores) << "a processor is left for the thread that joins, on " << cores;
    before = threads;
  }
  EXPECT_GT(before, 0u);
}

}  // namespace
}  // namespace vel2lis
