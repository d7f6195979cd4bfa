// Output files written one block behind the conversion: blocks arrive whole
// and in order, and a failed write is told a few blocks later or at close.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/failure.hpp"
#include "failure_of.hpp"
#include "platform/posix/posix_files.hpp"
#include "temp_dir.hpp"
#include "full_disk_files.hpp"

namespace vel2lis {
namespace {

using testkit::failureOf;
using testkit::TempDir;

std::unique_ptr<OutputFile> openWriting(FileSystem& files, std::string_view name) {
  return files.openWrite(files.resolve(name), [](const FileIdentity&) {});
}

// Full blocks are written behind the conversion: a failure shows a few
// full blocks later (well within 2 MiB) or at close, whichever comes first.
TEST(WriteBehind, FullDiskIsReportedByTheNextBlockOrByClose) {
  PosixFileSystem files;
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
  PosixFileSystem files(dir.path().string());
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
  PosixFileSystem files(dir.path().string());
  {
    auto out = openWriting(files, "DROP.TXT");
    out->write(std::string(700 * 1024, 'd'));
    out->write("end");
  }  // destroyed without close, as a channel dropped after a failure
  EXPECT_EQ(testkit::readFile(dir.file("DROP.TXT")), std::string(700 * 1024, 'd') + "end");
}

TEST(WriteBehind, SizeCountsBufferedBytes) {
  TempDir dir;
  PosixFileSystem files(dir.path().string());
  auto out = openWriting(files, "S.TXT");
  out->write(std::string(10, 'a'));
  out->write(std::string(70 * 1024, 'b'));
  out->write("c");
  EXPECT_EQ(out->size(), 10 + 70 * 1024 + 1);
  out->close();
  EXPECT_EQ(std::filesystem::file_size(dir.file("S.TXT")), 10u + 70 * 1024 + 1);
}

}  // namespace
}  // namespace vel2lis
