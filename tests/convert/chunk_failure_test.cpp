// Whatever a thread of the chunk pipeline meets, allocation failures
// included, reaches the calling thread as the document's failure: at every
// allocation made off the calling thread in turn, the line loop in chunks
// either fails with it or, where it came too late to matter, gives what
// the line loop one line after the other gives. The program is not ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "chunked_lines.hpp"

namespace {

// Allocation on threads other than the one that armed the seam fails when
// the countdown reaches 0.
std::atomic<long> gAllocationsLeft{-1};
std::atomic<std::thread::id> gArmedBy{};
std::atomic<bool> gFailed{false};

void* allocate(std::size_t size) {
  if (gAllocationsLeft.load(std::memory_order_relaxed) >= 0 && std::this_thread::get_id() != gArmedBy.load() &&
      gAllocationsLeft.fetch_sub(1) == 0) {
    gFailed = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace vel2lis {
namespace {

std::string manyChunksOfCodes() {
  std::string document;
  for (int line = 0; line < 200; ++line) {
    document += line % 4 == 0 ? "&C #x and #Lsee#L, \f then #Q" : "#U plain #N \xA8 $ #C065 ##";
    document += "\r\n";
  }
  return document;
}

TEST(ChunkFailure, AnAllocationFailingOnAnyThreadFailsTheDocumentAndNothingElse) {
  const std::string document = manyChunksOfCodes();
  const testkit::LinesRun oneByOne = testkit::runLines(document, nullptr);
  int failedRuns = 0;
  for (long failAt = 0; failAt < 5000; ++failAt) {
    const LineChunks chunks{3, 400};
    gFailed = false;
    gArmedBy = std::this_thread::get_id();
    gAllocationsLeft = failAt;
    bool threw = false;
    testkit::LinesRun chunked;
    try {
      chunked = testkit::runLines(document, &chunks);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    gAllocationsLeft = -1;
    if (threw) {
      ++failedRuns;
      EXPECT_TRUE(gFailed.load()) << "at allocation " << failAt;
      continue;
    }
    ASSERT_TRUE(chunked == oneByOne) << "at allocation " << failAt;
    if (!gFailed) break;  // no thread allocated that many times: every allocation has failed once
  }
  EXPECT_GT(failedRuns, 10);
}

}  // namespace
}  // namespace vel2lis
