// Output files written one block behind the conversion: blocks arrive whole
// and in order, and a failed write is told a few blocks later or at close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "failure_of.hpp"
#include "platform/disk_files.hpp"
#include "platform/write_behind.hpp"
#include "temp_dir.hpp"
#include "full_disk_files.hpp"
#ifndef _WIN32
#include "failing_file_calls.hpp"
#endif

namespace vel2lis {
namespace {

using testkit::failureOf;
using testkit::TempDir;

// A descriptor for the block writer alone, on either system.
int openForWriting(const std::filesystem::path& path, bool create) {
#ifdef _WIN32
  return ::_wopen(path.c_str(), _O_WRONLY | _O_BINARY | (create ? _O_CREAT | _O_TRUNC : 0), _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0600);
#endif
}

std::unique_ptr<OutputFile> openWriting(FileSystem& files, std::string_view name) {
  return files.openWrite(files.resolve(name), [](const FileIdentity&) {});
}

// Full blocks are written behind the conversion: a failure shows a few
// full blocks later (well within 2 MiB) or at close, whichever comes first.
TEST(WriteBehind, FullDiskIsReportedByTheNextBlockOrByClose) {
  DiskFileSystem files;
  auto small = openWritePath(testkit::kFullDevice);
  small->write("a few bytes stay in the buffer");
  EXPECT_EQ(failureOf([&] { small->close(); }), FailureKind::diskFull);
  auto oneBlock = openWritePath(testkit::kFullDevice);
  oneBlock->write(std::string(100 * 1024, 'x'));
  EXPECT_EQ(failureOf([&] { oneBlock->close(); }), FailureKind::diskFull);
  auto blocks = openWritePath(testkit::kFullDevice);
  EXPECT_EQ(failureOf([&] { blocks->write(std::string(2 * 1024 * 1024, 'x')); }), FailureKind::diskFull);
}

// A file told where its lines end names the last one it holds whole once
// a write fails: none, on a device that takes no byte; and it takes no
// write after the failure.
TEST(WriteBehind, AFailedFileToldItsLinesKeepsNoneOfAFullDevice) {
  auto full = openWritePath(testkit::kFullDevice);
  full->lineEndsAt(0, 40);
  full->lineEndsAt(1, 90);
  EXPECT_EQ(full->lastLineKept(), std::nullopt);
  EXPECT_EQ(failureOf([&] { full->write(std::string(2 * 1024 * 1024, 'x')); }), FailureKind::diskFull);
  EXPECT_EQ(full->lastLineKept(), -1);
  EXPECT_EQ(failureOf([&] { full->write("more"); }), FailureKind::diskFull);
  EXPECT_EQ(failureOf([&] { full->close(); }), FailureKind::diskFull);
  EXPECT_EQ(full->lastLineKept(), -1);
}

TEST(WriteBehind, BlocksArriveWholeAndInOrder) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  auto out = openWriting(files, "ORDER.TXT");
  std::string expected;
  std::uint32_t seed = 1;
  while (expected.size() < 3'000'000) {
    seed = seed * 1664525u + 1013904223u;
    const std::size_t size = (seed >> 8) % 100'000;  // small writes and writes of several blocks
    std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    if (!piece.empty()) piece.front() = static_cast<char>(seed);
    out->write(piece);
    expected += piece;
  }
  out->close();
  EXPECT_EQ(testkit::readFile(dir.file("ORDER.TXT")), expected);
}

TEST(WriteBehind, DroppedFileStillGetsItsBytes) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  {
    auto out = openWriting(files, "DROP.TXT");
    out->write(std::string(700 * 1024, 'd'));
    out->write("end");
  }  // destroyed without close, as a channel dropped after a failure
  EXPECT_EQ(testkit::readFile(dir.file("DROP.TXT")), std::string(700 * 1024, 'd') + "end");
}

TEST(WriteBehind, SizeCountsBufferedBytes) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  auto out = openWriting(files, "S.TXT");
  out->write(std::string(10, 'a'));
  out->write(std::string(70 * 1024, 'b'));
  out->write("c");
  EXPECT_EQ(out->size(), 10 + 70 * 1024 + 1);
  out->close();
  EXPECT_EQ(std::filesystem::file_size(dir.file("S.TXT")), 10u + 70 * 1024 + 1);
}

// A few full blocks or many reach the file, in order, by finish or when the
// writer is dropped (which drops the block being filled), whether the
// writing thread sleeps or not when each comes.
TEST(WriteBehind, BlocksReachTheFileByFinishOrWhenDropped) {
  TempDir dir;
  for (const std::size_t blocks : {1u, 2u, 3u, 7u, 20u}) {
    const std::string name = "B" + std::to_string(blocks) + ".TXT";
    const int fd = openForWriting(dir.file(name), true);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
      BlockWriter writer(fd);
      for (std::size_t i = 0; i < blocks; ++i) {
        const std::string block(BlockWriter::kBlockSize, static_cast<char>('a' + i % 26));
        ASSERT_EQ(writer.write(block), 0);
        expected += block;
      }
      ASSERT_EQ(writer.write("tail"), 0);
      if (blocks % 2 == 0) {
        EXPECT_EQ(writer.finish(), 0);
        expected += "tail";
      }
    }
    ::close(fd);
    EXPECT_EQ(testkit::readFile(dir.file(name)), expected) << blocks << " blocks";
  }
}

int failsWithIo(int) noexcept { return EIO; }

// Emptying the file first is the writing thread's job: when it fails, no
// block reaches the file and the failure is told as the first block's.
TEST(WriteBehind, AFailedEmptyingFailsTheFileAtItsFirstBlock) {
  TempDir dir;
  for (const std::size_t blocks : {0u, 1u, 10u}) {
    const std::string name = "E" + std::to_string(blocks) + ".TXT";
    std::ofstream(dir.file(name)) << "what the file held";
    const int fd = openForWriting(dir.file(name), false);
    ASSERT_GE(fd, 0);
    BlockWriter writer(fd);
    ASSERT_EQ(writer.emptyBehind(&failsWithIo), 0);
    writer.lineEndsAt(1, 10);
    int told = 0;
    for (std::size_t i = 0; i < blocks && told == 0; ++i) {
      told = writer.write(std::string(BlockWriter::kBlockSize, 'x'));
    }
    if (told == 0) told = writer.finish();
    EXPECT_EQ(told, EIO) << blocks << " blocks";
    ASSERT_TRUE(writer.lastLineStored().has_value());
    EXPECT_EQ(writer.lastLineStored()->line, -1) << "nothing stored";
    ::close(fd);
    EXPECT_EQ(testkit::readFile(dir.file(name)), "what the file held") << blocks << " blocks";
  }
}

constexpr FileWriting kBothWritings[] = {FileWriting::behind, FileWriting::hereAndNow};

std::string writingName(FileWriting writing) { return writing == FileWriting::behind ? "behind" : "here and now"; }

int emptiesTheFile(int descriptor) noexcept {
#ifdef _WIN32
  return ::_chsize_s(descriptor, 0) == 0 ? 0 : EIO;
#else
  return ::ftruncate(descriptor, 0) == 0 ? 0 : errno;
#endif
}

// The threads of this process, as the system counts them; 0 where it
// does not tell (under wine, the Linux count holds wine's own threads).
std::size_t threadsOfThisProcess() {
#ifdef _WIN32
  return 0;
#else
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
       task.increment(error)) {
    ++count;
  }
  return error ? 0 : count;
#endif
}

// Written here and now, an old file is emptied and every block written by
// the caller: no thread is started, by the writer's record and by the
// system's count while blocks are being written, and the file holds the
// same bytes as one written behind.
TEST(WriteHereAndNow, StartsNoThreadAndLeavesTheSameFile) {
  // A thread started and ended first has any runtime start the helper thread
  // it keeps (ThreadSanitizer's does), so that the counts below are ours.
  std::thread([] {}).join();
  TempDir dir;
  std::vector<std::string> files;
  for (const FileWriting writing : kBothWritings) {
    const std::filesystem::path path = dir.file(writing == FileWriting::behind ? "BEHIND.TXT" : "HERE.TXT");
    std::ofstream(path) << std::string(5 * 1024 * 1024, 'o');
    const int fd = openForWriting(path, false);
    ASSERT_GE(fd, 0);
    const std::size_t startedBefore = WriteBehind::threadsStarted();
    const std::size_t threadsBefore = threadsOfThisProcess();
    std::size_t threadsWhileWriting = 0;
    {
      BlockWriter writer(fd, writing);
      ASSERT_EQ(writer.emptyBehind(&emptiesTheFile), 0);
      for (std::size_t i = 0; i < 12; ++i) {
        ASSERT_EQ(writer.write(std::string(100'000 + 7 * i, static_cast<char>('a' + static_cast<int>(i)))), 0);
      }
      threadsWhileWriting = threadsOfThisProcess();
      ASSERT_EQ(writer.write("tail"), 0);
      ASSERT_EQ(writer.finish(), 0);
    }
    ::close(fd);
    const std::size_t started = WriteBehind::threadsStarted() - startedBefore;
    EXPECT_EQ(started, writing == FileWriting::behind ? 1u : 0u) << writingName(writing);
    if (threadsBefore != 0) {
      EXPECT_EQ(threadsWhileWriting, threadsBefore + started) << writingName(writing);
    }
    files.push_back(testkit::readFile(path));
  }
  EXPECT_EQ(files[0].size(), 12 * 100'000 + 7 * 66 + 4u);
  EXPECT_TRUE(files[0] == files[1]);
}

// Where a block's failure is told: the full block written at which write
// returned it, or the count of blocks when finish did; and the last line
// the file keeps.
struct Telling {
  std::size_t at = SIZE_MAX;
  std::int64_t lastLine = -2;
  friend bool operator==(const Telling&, const Telling&) = default;
};

// Line i ends in block i.
Telling tellingOf(BlockWriter& writer, std::size_t blocks) {
  Telling telling;
  for (std::size_t i = 0; i < blocks && telling.at == SIZE_MAX; ++i) {
    const auto line = static_cast<std::int64_t>(i);
    writer.lineEndsAt(line, (line + 1) * static_cast<std::int64_t>(BlockWriter::kBlockSize) - 100);
    if (writer.write(std::string(BlockWriter::kBlockSize, 'x')) != 0) telling.at = i;
  }
  if (telling.at == SIZE_MAX && writer.finish() != 0) telling.at = blocks;
  if (const auto kept = writer.lastLineStored()) telling.lastLine = kept->line;
  return telling;
}

// A full device fails the first block: both ways it is told by the block
// written kMostBlocksWaiting after it, or by finish when fewer follow, so
// that the conversion stops at the same point whoever writes.
TEST(WriteHereAndNow, AFailedBlockIsToldAtTheSameBlockAsFromBehind) {
  for (const std::size_t blocks : {1u, 3u, 6u, 7u, 12u}) {
    for (const FileWriting writing : kBothWritings) {
      const int fd = openForWriting(testkit::kFullDevice, false);
      ASSERT_GE(fd, 0);
      BlockWriter writer(fd, writing);
      const Telling told = tellingOf(writer, blocks);
      ::close(fd);
      EXPECT_EQ(told.at, std::min(blocks, BlockWriter::kMostBlocksWaiting)) << blocks << ", " << writingName(writing);
      EXPECT_EQ(told.lastLine, -1) << blocks << ", " << writingName(writing);
    }
  }
}

#ifndef _WIN32
using WriteHereAndNowAgainstFailingCalls = testkit::FailingFileCalls;

// The write of block k fails: both ways the same block tells it, the file
// keeps the same lines, and nothing after the failed block reaches it.
TEST_F(WriteHereAndNowAgainstFailingCalls, ALaterFailedBlockIsToldAndKeptAsFromBehind) {
  TempDir dir;
  for (const std::size_t failing : {1u, 2u, 5u, 9u, 14u}) {
    std::vector<std::pair<Telling, std::uintmax_t>> results;
    for (const FileWriting writing : kBothWritings) {
      const std::filesystem::path path = dir.file("FAULT.TXT");
      const int fd = openForWriting(path, true);
      ASSERT_GE(fd, 0);
      testkit::FaultPlan faults;
      faults.watched = "FAULT.TXT";
      faults.failingWrite = static_cast<int>(failing);
      testkit::plan = &faults;
      Telling told;
      {
        BlockWriter writer(fd, writing);
        told = tellingOf(writer, 14);
      }
      testkit::plan = nullptr;
      ::close(fd);
      results.emplace_back(told, std::filesystem::file_size(path));
    }
    const auto [told, size] = results[0];
    EXPECT_TRUE(results[1] == results[0]) << "block " << failing << " failing";
    EXPECT_EQ(told.at, std::min<std::size_t>(failing - 1 + BlockWriter::kMostBlocksWaiting, 14)) << failing;
    EXPECT_EQ(told.lastLine, static_cast<std::int64_t>(failing) - 2) << failing;
    EXPECT_EQ(size, (failing - 1) * BlockWriter::kBlockSize) << failing;
  }
}
#endif

#ifndef _WIN32
// A large file replaced in place is emptied behind the conversion: what
// is left is the new text alone, in the same file with its permissions.
TEST(WriteBehind, ALargeFileReplacedHoldsOnlyTheNewText) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  for (const std::size_t size : {std::size_t{10}, std::size_t{3'000'000}}) {
    const std::filesystem::path path = dir.file("BIG.TXT");
    std::ofstream(path) << std::string(9 * 1024 * 1024, 'o');
    ::chmod(path.c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto out = openWriting(files, "BIG.TXT");
    const std::string text(size, 'n');
    out->write(text);
    out->close();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(testkit::readFile(path), text) << size << " bytes";
  }
}
#endif

}  // namespace
}  // namespace vel2lis
