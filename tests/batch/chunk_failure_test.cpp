// Whatever a thread of the chunk pipeline meets, allocation failures
// included, reaches the calling thread as the document's failure: at every
// allocation made off the calling thread in turn, the line loop in chunks
// either fails with it or, where it came too late to matter, gives what
// the line loop one line after the other gives. The program is not ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "batch/batch_program.hpp"
#include "batch/ordered_report.hpp"
#include "chunked_lines.hpp"
#include "convert/chunk.hpp"
#include "convert/exit_status.hpp"
#include "console/cp437.hpp"
#include "driver_harness.hpp"
#include "platform/disk_files.hpp"
#include "platform/usable_cpus.hpp"
#include "temp_dir.hpp"
#include "two_processors.hpp"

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

// The pipelines to fail: workers alone, and workers with the calling thread
// translating beside them; allocations fail off the calling thread, or on
// every thread (the chunks the calling thread translates included).
// The target's notices as the interactive program takes them (glyphs
// encoded), or as the batch program's (once-flags alone).
struct FailingPipeline {
  LineChunks chunks;
  bool callingThreadFails;
  testkit::LinesSetup setup = {};
};

testkit::LinesSetup asTheInteractiveProgram() {
  testkit::LinesSetup setup;
  setup.asThePrograms = true;
  return setup;
}

testkit::LinesSetup asTheBatchProgram() {
  testkit::LinesSetup setup = asTheInteractiveProgram();
  setup.screenless = true;
  return setup;
}

std::string describe(const FailingPipeline& pipeline) {
  return std::to_string(pipeline.chunks.workers) + " workers" +
         (pipeline.chunks.callerTranslates ? " and the calling thread translating" : "") +
         (pipeline.callingThreadFails ? ", the calling thread failing too" : "") +
         (pipeline.setup.asThePrograms ? (pipeline.setup.screenless ? ", no screen" : ", glyphs encoded") : "");
}

TEST(ChunkFailure, AnAllocationFailingOnAnyThreadFailsTheDocumentAndNothingElse) {
  const std::string document = manyChunksOfCodes();
  for (const FailingPipeline& pipeline :
       {FailingPipeline{{3, 400}, false}, FailingPipeline{{1, 400, 1 << 20, true}, false},
        FailingPipeline{{1, 400, 1 << 20, true}, true}, FailingPipeline{{2, 400, 1 << 20, true}, true},
        FailingPipeline{{1, 400, 1 << 20, true}, true, asTheInteractiveProgram()},
        FailingPipeline{{3, 400}, false, asTheInteractiveProgram()},
        FailingPipeline{{1, 400, 1 << 20, true}, true, asTheBatchProgram()}}) {
    const testkit::LinesRun oneByOne = testkit::runLines(document, nullptr, pipeline.setup);
    int failedRuns = 0;
    for (long failAt = 0; failAt < 5000; ++failAt) {
      gFailed = false;
      gArmedBy = pipeline.callingThreadFails ? std::thread::id{} : std::this_thread::get_id();
      gAllocationsLeft = failAt;
      bool threw = false;
      testkit::LinesRun chunked;
      try {
        chunked = testkit::runLines(document, &pipeline.chunks, pipeline.setup);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      gAllocationsLeft = -1;
      if (threw) {
        ++failedRuns;
        EXPECT_TRUE(gFailed.load()) << describe(pipeline) << ", at allocation " << failAt;
        continue;
      }
      ASSERT_TRUE(chunked == oneByOne) << describe(pipeline) << ", at allocation " << failAt;
      if (!gFailed) break;  // no thread allocated that many times: every allocation has failed once
    }
    EXPECT_GT(failedRuns, 10) << describe(pipeline);
  }
}

std::string glyphsOf(std::string_view text) {
  std::string glyphs;
  appendGlyphs(glyphs, text);
  return glyphs;
}

// Whichever allocation fails while a chunk keeps a new kind of notice, the
// kinds kept before stay whole and the failed one is not half kept.
TEST(ChunkFailure, ANoticeKindThatCannotBeKeptLeavesTheKindsAsTheyWere) {
  const std::string storage(16 * 1024, '\x82');
  int failedRuns = 0;
  for (long failAt = 0; failAt < 200; ++failAt) {
    NoticeKinds kinds;
    std::vector<std::pair<std::uint32_t, std::string_view>> kept;
    kept.reserve(storage.size());  // only the kinds allocate
    std::string_view failed;
    gFailed = false;
    gArmedBy = std::thread::id{};
    gAllocationsLeft = failAt;
    try {
      for (std::size_t at = 0; at + 64 < storage.size(); at += 72) {
        failed = std::string_view(storage).substr(at, 64);
        kept.emplace_back(kinds.indexOf(2, failed, kEveryTime, true), failed);
      }
      failed = {};
    } catch (const std::bad_alloc&) {
    }
    gAllocationsLeft = -1;
    if (failed.empty()) break;
    ++failedRuns;
    ASSERT_EQ(kinds.size(), kept.size()) << "at allocation " << failAt;
    for (const auto& [index, text] : kept) ASSERT_EQ(kinds.glyphsOf(kinds[index]), glyphsOf(text));
    const NoticeKind& retried = kinds[kinds.indexOf(2, failed, kEveryTime, true)];
    EXPECT_EQ(kinds.glyphsOf(retried), glyphsOf(failed)) << "at allocation " << failAt;
  }
  EXPECT_GT(failedRuns, 5);
}

// Large enough to be shared out, with log lines and notices in every chunk.
std::string sharedOutDocument() {
  std::string document;
  const std::string block = manyChunksOfCodes();
  while (document.size() < 9 * 1024 * 1024) document += block;
  return document;
}

// The allocation off the calling thread that fails in each run: every one
// of the first, then ever sparser ones, up to a run in which none fails.
std::vector<long> failurePoints() {
  std::vector<long> points;
  for (long at = 0; at < 24; ++at) points.push_back(at);
  for (long at = 24; at < 2'000'000; at = at * 3 / 2) points.push_back(at);
  return points;
}

// Runs once per failure point; run gives true when the document failed.
// Stops after the first run in which no allocation failed.
template <typename Run>
int runWithFailures(Run run) {
  int failedRuns = 0;
  for (const long failAt : failurePoints()) {
    gFailed = false;
    gArmedBy = std::this_thread::get_id();
    gAllocationsLeft = failAt;
    const bool documentFailed = run(failAt);
    gAllocationsLeft = -1;
    if (documentFailed) {
      ++failedRuns;
      EXPECT_TRUE(gFailed.load()) << "at allocation " << failAt;
    }
    if (!gFailed) break;
  }
  return failedRuns;
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void expectBatchToldOutOfMemoryLeavesNothingBehind() {
  const std::string document = sharedOutDocument();
  testkit::TempDir reference;
  reference.write("BIG.89T", document);
  BatchOptions options;
  options.files = {(reference.path() / "BIG.89T").string()};
  options.quiet = true;
  ASSERT_EQ(runBatch(options), exitStatus::done);
  // The title line names the document by its path, which differs from run to run.
  const auto afterTitle = [](const std::string& output) { return output.substr(output.find('\n')); };
  const std::string converted = afterTitle(reference.read("BIG.TXT"));
  int toldRuns = 0;
  int recoveredRuns = 0;  // memory ran out, and the document was converted all the same
  const int failedRuns = runWithFailures([&](long failAt) {
    testkit::TempDir dir;
    dir.write("BIG.89T", document);
    options.files = {(dir.path() / "BIG.89T").string()};
    testing::internal::CaptureStderr();
    const int status = runBatch(options);
    const std::string messages = testing::internal::GetCapturedStderr();
    const bool toldFailed = messages.find("BIG.89T: error: ") != std::string::npos;
    // An output in place is whole, and its document is never told failed:
    // memory may run out only for a message after it (the run then exits 1).
    if (status == exitStatus::done || std::filesystem::exists(dir.path() / "BIG.TXT")) {
      EXPECT_TRUE(afterTitle(dir.read("BIG.TXT")) == converted) << "at allocation " << failAt;
      EXPECT_FALSE(toldFailed) << "at allocation " << failAt << ": " << messages;
      if (gFailed) ++recoveredRuns;
      return false;
    }
    EXPECT_EQ(status, exitStatus::documentFailed) << "at allocation " << failAt;
    // With no memory left for it, the message itself may be lost.
    if (toldFailed) ++toldRuns;
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"BIG.89T"}) << "at allocation " << failAt;
    return true;
  });
  // Memory that runs out while the document is shared out among threads
  // means converting it again on one thread; the document fails only where
  // memory runs out around its conversion.
  EXPECT_GT(failedRuns + recoveredRuns, 10);
  EXPECT_GT(recoveredRuns, 0);
  EXPECT_GT(toldRuns, failedRuns / 2);
}

// Memory that runs out at each of the last allocations of a document
// converted on one thread, as its output goes into place and its sizes are
// told: a document whose output is in place is never told failed.
TEST(ChunkFailure, TheBatchProgramOutOfMemoryAsADocumentEndsNeverDisownsItsOutput) {
  const std::string document = manyChunksOfCodes();
  for (const bool verbose : {false, true}) {
    BatchOptions options;
    options.quiet = !verbose;
    options.verbose = verbose;
    const auto runOnce = [&](long failAt, int& status, std::string& messages) {
      testkit::TempDir dir;
      dir.write("DOC.89T", document);
      options.files = {(dir.path() / "DOC.89T").string()};
      testing::internal::CaptureStderr();
      gArmedBy = std::this_thread::get_id();
      gAllocationsLeft = failAt;
      status = runBatch(options);
      const long left = gAllocationsLeft.exchange(-1);
      messages = testing::internal::GetCapturedStderr();
      return std::pair{left, std::filesystem::exists(dir.path() / "DOC.TXT")};
    };
    int status = 0;
    std::string messages;
    constexpr long kMany = 1'000'000'000;
    const long used = kMany - runOnce(kMany, status, messages).first;
    ASSERT_EQ(status, exitStatus::done) << messages;
    for (long failAt = std::max(0L, used - 60); failAt < used; ++failAt) {
      gFailed = false;
      const bool kept = runOnce(failAt, status, messages).second;
      if (kept) {
        EXPECT_EQ(messages.find("DOC.89T: error: "), std::string::npos)
            << "at allocation " << failAt << ": " << messages;
      } else {
        EXPECT_EQ(status, exitStatus::documentFailed) << "at allocation " << failAt;
      }
    }
  }
}

TEST(ChunkFailure, TheBatchProgramToldOutOfMemoryLeavesNothingBehind) {
  expectBatchToldOutOfMemoryLeavesNothingBehind();
}

// On two processors a dense document is translated by a worker and by the
// calling thread.
TEST(ChunkFailure, TheBatchProgramOnTwoProcessorsToldOutOfMemoryLeavesNothingBehind) {
  const testkit::OnTwoProcessors two;
  if (!two.pinned()) GTEST_SKIP() << "fewer than two processors to run on";
  ASSERT_EQ(usableCpus(), 2u);
  expectBatchToldOutOfMemoryLeavesNothingBehind();
}

TEST(ChunkFailure, TheInteractiveProgramRecoversFromOutOfMemory) {
  const std::string document = sharedOutDocument();
  // On two processors the calling thread translates beside a worker.
  for (const unsigned cores : {testkit::kSharedOutCores, 2u}) {
    testkit::ProgramRun reference;
    reference.cores = cores;
    reference.write("BIG.89T", document);
    ASSERT_EQ(reference.run("BIG.89T", "n"), exitStatus::done);
    const std::string converted = reference.read("BIG.TXT");
    const int failedRuns = runWithFailures([&](long failAt) {
      testkit::ProgramRun run;
      run.cores = cores;
      run.write("BIG.89T", document);
      EXPECT_EQ(run.run("BIG.89T", "n"), exitStatus::done) << cores << " processors, at allocation " << failAt;
      const std::vector<std::string>& causes = run.screen.causes;
      const bool told = !causes.empty();
      if (told) {
        EXPECT_EQ(causes.size(), 1u) << cores << " processors, at allocation " << failAt;
        EXPECT_NE(causes.front().find("out of memory"), std::string::npos) << causes.front();
      }
      if (!told) {
        EXPECT_TRUE(run.read("BIG.TXT") == converted) << cores << " processors, at allocation " << failAt;
      }
      return told;
    });
    EXPECT_GT(failedRuns, 10) << cores << " processors";
  }
}

// Bytes held back for a later document that find no memory go to the
// file at once, with what memory held before them: none is lost, and
// holding them fails nothing.
TEST(ChunkFailure, HeldBytesThatFindNoMemoryGoToTheFile) {
  const std::string first = "a line held in memory\n";
  const std::string more(100'000, 'm');
  for (long failAt = 0; failAt < 2; ++failAt) {
    HeldBytes held;
    held.append(first);
    gFailed = false;
    gArmedBy = std::thread::id{};
    gAllocationsLeft = failAt;
    EXPECT_NO_THROW(held.append(more)) << "at allocation " << failAt;
    EXPECT_NO_THROW(held.append(first)) << "at allocation " << failAt;
    gAllocationsLeft = -1;
    EXPECT_TRUE(gFailed.load()) << "at allocation " << failAt;
    std::string delivered;
    held.drainTo([&](std::string_view bytes) { delivered += bytes; });
    EXPECT_FALSE(held.lostAny());
    EXPECT_TRUE(delivered == first + more + first) << "at allocation " << failAt << ": " << delivered.size();
  }
}

// The writing behind a file meets an allocation failure at each of its
// allocations in turn: the write that met it fails, and dropping the file
// still returns, never waiting for a block that was counted but not queued.
TEST(ChunkFailure, AFileWrittenBehindThatMeetsOutOfMemoryStillCloses) {
  const testkit::TempDir dir;
  const std::string block(256 * 1024, 'x');
  gArmedBy = std::this_thread::get_id();
  int failedRuns = 0;
  // Enough blocks that the queue of waiting blocks grows past its first
  // piece of memory, after every block the file may own is made.
  for (long failAt = 0; failAt < 16; ++failAt) {
    std::promise<bool> closed;
    std::future<bool> result = closed.get_future();
    std::thread writer([&] {
      auto file = openWritePath(dir.file("OUT.TXT").string());
      gFailed = false;
      gAllocationsLeft = failAt;
      try {
        for (int i = 0; i < 48; ++i) file->write(block);
        file->close();
      } catch (const std::bad_alloc&) {
      } catch (const Failure&) {
      }
      gAllocationsLeft = -1;
      file.reset();
      closed.set_value(gFailed.load());
    });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the file never closed after allocation " << failAt << " failed";
      std::abort();  // the writing thread waits for ever: nothing else can end this test
    }
    writer.join();
    if (result.get()) ++failedRuns;
  }
  gArmedBy = std::thread::id{};
  EXPECT_GT(failedRuns, 3);
}

}  // namespace
}  // namespace vel2lis
