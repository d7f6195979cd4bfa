// DOS names on a case-sensitive file system, and the failures that opening,
// reading and writing report.
#include <gtest/gtest.h>

#include "failure_of.hpp"

#include "case_names.hpp"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

using testkit::failureOf;

// Resolves the name first and opens what it resolved to. The callback that openWrite takes is
// handed an identity and does nothing with it, so it refuses no file.
std::unique_ptr<OutputFile> openWriting(FileSystem& files, std::string_view name) {
  return files.openWrite(files.resolve(name), [](const FileIdentity&) {});
}

// Only the last part of the path is compared, which leaves the spelling found on disk without the
// temporary directory's own prefix.
std::string fileName(const ResolvedName& name) { return std::filesystem::path(name.path).filename().string(); }

TEST(Resolve, MatchesRegardlessOfCase) {
  TempDir dir;
  dir.write("doc.89t", "x");
  DiskFileSystem files(dir.path().string());
  EXPECT_EQ(fileName(files.resolve("DOC.89T")), "doc.89t");
}

TEST(Resolve, ExactMatchFirstThenFirstInByteOrder) {
  TempDir dir;
  // The three names differ in case alone, so they are three files only where the file system tells
  // case apart.
  for (const char* name : {"doc.89t", "Doc.89t", "DOC.89T"}) dir.write(name, name);
  DiskFileSystem files(dir.path().string());
  EXPECT_EQ(fileName(files.resolve("Doc.89t")), "Doc.89t");
  // No entry is spelled this way, so byte order decides: 'O' (0x4F) comes before 'o' (0x6F), which
  // puts DOC.89T ahead of Doc.89t and doc.89t.
  EXPECT_EQ(fileName(files.resolve("dOC.89T")), "DOC.89T");
}

TEST(Resolve, BothSeparatorsAndDirectoriesInAnyCase) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("Books/old"));
  testkit::writeFile(dir.file("Books/old/a.89t"), "x");
  DiskFileSystem files(dir.path().string());
  EXPECT_EQ(testkit::readFile(files.resolve("BOOKS\\OLD\\A.89T").path), "x");
  EXPECT_EQ(testkit::readFile(files.resolve("books/Old/A.89T").path), "x");
  // The single dot stays in BOOKS and the double dot goes back to the root, so the walk arrives at
  // the same file as above.
  EXPECT_EQ(testkit::readFile(files.resolve("BOOKS\\.\\..\\BOOKS\\OLD\\A.89T").path), "x");
}

TEST(Resolve, IdentityIsTheFullPathUpperCased) {
  TempDir dir;
  dir.write("Doc.Txt", "x");
  DiskFileSystem files(dir.path().string());
  // An identity is built on the real path, so the expected one must be too, in case the temporary
  // directory is reached through a symbolic link.
  const std::string real = std::filesystem::canonical(dir.path()).string();
  std::string expected = real + "/DOC.TXT";
  // Directories are upper-cased along with the name. The cast to unsigned char is needed because
  // toupper is undefined for negative values other than EOF.
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(files.resolve("Doc.TXT").identity, expected);
  EXPECT_EQ(files.resolve("doc.txt").identity, files.resolve("DOC.TXT").identity);
  // A file that does not exist yet has an identity as well. DOC.TXT and NEW.TXT are both 7
  // characters long, so the tail starts at the same offset, just after the directory.
  EXPECT_EQ(files.resolve("NEW.TXT").identity.substr(expected.size() - 7), "NEW.TXT");
}

struct NameCase {
  const char* name;
  FailureKind kind;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Names here hold
// control characters, so they pass through printable first.
void PrintTo(const NameCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

class BadNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(BadNames, AreRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  // Only resolve is called, so the refusal has to come from the name itself and not from a later
  // open.
  EXPECT_EQ(failureOf([&] { files.resolve(GetParam().name); }), GetParam().kind) << GetParam().name;
}

// The form of a name is judged before its directories are looked up: no DIR exists here, yet
// "DIR\.TXT" is a bad name and not a missing path. Devices are recognised in any case and with any
// extension, as in nul.txt. "MISSING\A.89T" is well formed and fails only because the fresh
// directory has no such entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNames,
    ::testing::Values(
        NameCase{".TXT", FailureKind::badFileName}, NameCase{"DIR\\.TXT", FailureKind::badFileName},
        NameCase{"A*.89T", FailureKind::badFileName}, NameCase{"A?.89T", FailureKind::badFileName},
        NameCase{"A<B", FailureKind::badFileName}, NameCase{"A>B", FailureKind::badFileName},
        NameCase{"A|B", FailureKind::badFileName}, NameCase{"\"A\".89T", FailureKind::badFileName},
        NameCase{"A\x01.89T", FailureKind::badFileName}, NameCase{"A\x7F", FailureKind::badFileName},
        NameCase{"", FailureKind::badFileName}, NameCase{"DIR\\", FailureKind::badFileName},
        NameCase{"A\\\\B", FailureKind::badFileName}, NameCase{"CON", FailureKind::deviceUnavailable},
        NameCase{"nul.txt", FailureKind::deviceUnavailable}, NameCase{"COM1.89T", FailureKind::deviceUnavailable},
        NameCase{"LPT9", FailureKind::deviceUnavailable}, NameCase{"PRN.X", FailureKind::deviceUnavailable},
        NameCase{"C:\\DOCS\\A.89T", FailureKind::deviceUnavailable},
        NameCase{"z:a.89t", FailureKind::deviceUnavailable}, NameCase{"MISSING\\A.89T", FailureKind::pathNotFound}));

TEST(Resolve, NamesCloseToDevicesAreOrdinary) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  // COM0 and LPT10 fall outside the device numbers, and the other two merely begin with a device's
  // name. None of the four exists on disk, so this also shows that resolve accepts a last part
  // that is missing.
  for (const char* name : {"COM0", "CONX.89T", "LPT10", "AUXI"}) {
    EXPECT_FALSE(failureOf([&] { files.resolve(name); }).has_value()) << name;
  }
}

TEST(Resolve, AFileUsedAsADirectoryIsAMissingPath) {
  TempDir dir;
  dir.write("plain", "x");
  DiskFileSystem files(dir.path().string());
  EXPECT_EQ(failureOf([&] { files.resolve("PLAIN\\A.89T"); }), FailureKind::pathNotFound);
}

TEST(OpenRead, MissingFileDirectoryAndFifo) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  // No process ever opens the other end of this pipe. A plain blocking open for reading would wait
  // for a writer, so the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  DiskFileSystem files(dir.path().string());
  // Resolving a missing name succeeds; the failure is raised by openRead.
  EXPECT_EQ(failureOf([&] { files.openRead(files.resolve("NONE.89T")); }), FailureKind::fileNotFound);
  EXPECT_EQ(failureOf([&] { files.openRead(files.resolve("FOLDER")); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { files.openRead(files.resolve("PIPE")); }), FailureKind::deviceUnavailable);
}

TEST(OpenWrite, CreatesTheNameAsFormedOrReplacesTheMatch) {
  TempDir dir;
  dir.write("old.txt", "previous contents");
  DiskFileSystem files(dir.path().string());
  auto replaced = openWriting(files, "OLD.TXT");
  // The new text is shorter than the old, so a file that was not truncated would show leftover
  // bytes in the comparison below.
  replaced->write("new");
  replaced->close();
  auto created = openWriting(files, "Fresh.TXT");
  created->write("made");
  EXPECT_EQ(created->size(), 4);
  created->close();
  EXPECT_EQ(dir.read("old.txt"), "new");
  // Had the name been created as asked instead of matched, a second file would stand beside
  // old.txt.
  EXPECT_FALSE(dir.exists("OLD.TXT"));
  EXPECT_EQ(dir.read("Fresh.TXT"), "made");
}

TEST(OpenWrite, ADirectoryOfThatNameIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("LOG.TXT"));
  DiskFileSystem files(dir.path().string());
  EXPECT_EQ(failureOf([&] { openWriting(files, "LOG.TXT"); }), FailureKind::accessError);
}

TEST(OpenWrite, ReadOnlyFileIsPermissionDenied) {
  TempDir dir;
  dir.write("ro.txt", "keep");
  std::filesystem::permissions(dir.file("ro.txt"), std::filesystem::perms::owner_read);
  DiskFileSystem files(dir.path().string());
  EXPECT_EQ(failureOf([&] { openWriting(files, "RO.TXT"); }), FailureKind::permissionDenied);
  // The refusal must leave the contents alone, so nothing may be truncated before the permission
  // is known.
  EXPECT_EQ(dir.read("ro.txt"), "keep");
}

}  // namespace
}  // namespace vel2lis

namespace vel2lis {
namespace {

// A document rewritten in place with its time of last change put back, as a
// copy that keeps times does it, is still seen as changed: no user tool can
// set back the time of the inode's last change.
TEST(InputChanges, AFileRewrittenInPlaceWithItsTimePutBackIsChanged) {
  TempDir dir;
  const std::string path = dir.file("BOOK.89T").string();
  testkit::writeFile(path, std::string(100000, 'a'));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Past the clock tick of the file's making, as a real change would come.
  ::usleep(30000);
  std::unique_ptr<InputFile> file = openReadPath(path);
  EXPECT_FALSE(file->changedSinceOpened());
  {
    // Mode r+ neither truncates nor replaces the file, so the inode and the size stay as they
    // were.
    FILE* writer = std::fopen(path.c_str(), "r+");
    ASSERT_NE(writer, nullptr);
    std::fputs("ZZZZ", writer);
    // The second patch covers offsets 99990 to 99993, inside the 100000 bytes, so the file does
    // not grow.
    std::fseek(writer, 99990, SEEK_SET);
    std::fputs("ZZZZ", writer);
    std::fclose(writer);
  }
  // utimensat takes the access time first and the modification time second.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // These two checks show that size and modification time give nothing away, so the last
  // expectation cannot pass on their account.
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(file->changedSinceOpened());
}

// An open file's key is that of the file it was opened on, even once
// another file has taken its name.
TEST(OpenFileKeys, AreTheFilesOpenedNotTheNamesNow) {
  TempDir dir;
  const std::string path = dir.file("BOOK.89T").string();
  testkit::writeFile(path, "first");
  const std::optional<FileKey> first = keyOfPath(path);
  std::unique_ptr<InputFile> input = openReadPath(path);
  // Without O_TRUNC the open leaves the contents alone, and it gives the output the same file as
  // the input.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::unique_ptr<OutputFile> output = adoptOutputDescriptor(fd);
  testkit::writeFile(dir.file("OTHER").string(), "second");
  // OTHER was made while the first file still existed, and the open descriptors keep that file
  // alive after the rename, so the two cannot share an inode.
  std::filesystem::rename(dir.file("OTHER"), path);
  ASSERT_TRUE(first.has_value());
  ASSERT_NE(keyOfPath(path), first);
  EXPECT_EQ(input->key(), first);
  // Asked before the close on purpose: the last expectation relies on the key having been learned
  // while the descriptor was open.
  EXPECT_EQ(output->key(), first);
  output->close();
  EXPECT_EQ(output->key(), first) << "known once asked, after the close too";
}

// Reads meet the right bytes after every kind of move: back to the start,
// to where the file already stands, ahead, and back after the end.
TEST(InputPositions, ReadsAfterSeeksMeetTheBytesAtTheirOffsets) {
  TempDir dir;
  const std::string path = dir.file("BOOK.89T").string();
  testkit::writeFile(path, "0123456789");
  std::unique_ptr<InputFile> file = openReadPath(path);
  // Shrinks the string to the count that read returns, so a read cut short by the end of the file
  // gives a shorter string, and one at the end gives an empty string.
  auto next = [&](std::size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(file->read(bytes.data(), count));
    return bytes;
  };
  EXPECT_EQ(next(4), "0123");
  file->rewind();
  EXPECT_EQ(next(2), "01");
  // Two bytes have been read since the rewind, so the file already stands at offset 2.
  file->seek(2);
  EXPECT_EQ(next(3), "234");
  file->seek(8);
  // Five bytes are asked for at offset 8 of 10, so two come back.
  EXPECT_EQ(next(5), "89");
  EXPECT_EQ(next(5), "");
  file->seek(8);
  EXPECT_EQ(next(5), "89");
  file->rewind();
  EXPECT_EQ(next(20), "0123456789");
  file->seek(0);
  EXPECT_EQ(next(1), "0");
}

// Once a write has failed, nothing more reaches the file, and every later
// write and the close say so: a conversion that goes on cannot end as a
// success with bytes missing in the middle.
TEST(OutputFailures, EveryWriteAndTheCloseAfterAFailedOneFailToo) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::unique_ptr<OutputFile> file = adoptOutputDescriptor(fd);
  const std::string block(64 * 1024, 'x');
  bool failed = false;
  // A write may only be buffered when it returns, so the failure can surface at a later call. The
  // loop is bounded at 64 blocks of 64 KiB, 4 MiB in all.
  for (int i = 0; i < 64 && !failed; ++i) {
    try {
      file->write(block);
    } catch (const Failure&) {
      failed = true;
    }
  }
  ASSERT_TRUE(failed) << "a full device refuses the blocks";
  EXPECT_THROW(file->write("more"), Failure);
  EXPECT_THROW(file->close(), Failure);
}

}  // namespace
}  // namespace vel2lis

namespace vel2lis {
namespace {

// Every write of an output file through the file layer, counted: the one
// with this number (from 1) fails as on a full disk.
int gFailingWrite = 0;
// Counts from the start of the current case, since SetUp sets it back to 0.
int gWrites = 0;
std::ptrdiff_t failingNumberedWrite(int descriptor, const void* bytes, std::size_t count) {
  // The count goes up before the comparison, so the first write is number 1 and a gFailingWrite of
  // 0 never matches. Later writes go through to the system again, so if nothing more reaches the
  // file after a failure, that is the output file's doing and not this function's.
  if (++gWrites == gFailingWrite) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(descriptor, bytes, count);
}

// A step of a writer: the line noted ends at the given offset, told before
// (or, when after is set, once) the file holds bytes up to there.
struct LineStep {
  std::int64_t line;
  std::int64_t offset;
  bool after = false;
};

// In lineKept, no value means that no line was ever noted, while -1 means that lines were noted
// but none survived. sizeKept is the file's length on disk once the output file is gone.
struct CutCase {
  const char* label;
  std::vector<LineStep> steps;
  std::int64_t total;  // bytes written in all
  int failingWrite;
  std::optional<std::int64_t> lineKept;
  std::int64_t sizeKept;
};

// The cases count on output going out in blocks of this size: write number n starts at offset (n -
// 1) * kBlock, and a shorter last one is left to the close.
constexpr std::int64_t kBlock = 256 * 1024;

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.label; }

class OutputCutBack : public ::testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    // The table of calls is shared by the whole process, so it is saved here and put back in
    // TearDown; otherwise later tests would go on writing through the counting function.
    saved_ = fileCalls();
    fileCalls().write = failingNumberedWrite;
    gWrites = 0;
    gFailingWrite = GetParam().failingWrite;
  }
  void TearDown() override { fileCalls() = saved_; }

 private:
  FileCalls saved_{};
};

// Writes the steps' bytes, the lines noted as told, and the rest; closes.
void writeSteps(OutputFile& file, const CutCase& c) {
  std::int64_t written = 0;
  const auto writeTo = [&](std::int64_t offset) {
    // Writes just the gap up to the offset. An offset already reached writes nothing, which lets
    // the loop below call this twice for one step.
    if (offset > written) file.write(std::string(static_cast<std::size_t>(offset - written), 'x'));
    written = std::max(written, offset);
  };
  for (const LineStep& step : c.steps) {
    // With after set, the bytes go out before the line is told and the second writeTo has nothing
    // left to do. Otherwise the line is told first and its bytes follow.
    if (step.after) writeTo(step.offset);
    file.lineEndsAt(step.line, step.offset);
    writeTo(step.offset);
  }
  writeTo(c.total);
  file.close();
}

TEST_P(OutputCutBack, KeepsTheLastLineEndingInTheBlocksStoredBeforeTheFailedOne) {
  const CutCase& c = GetParam();
  TempDir dir;
  // A temporary of the batch program, the one kind of file that is cut back.
  const int fd = ::open(dir.file("OUT.TXT").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto file = adoptOutputDescriptor(fd);
  // The failure may come out of a write or out of the close, depending on the case; writeSteps
  // lets either pass.
  EXPECT_EQ(failureOf([&] { writeSteps(*file, c); }), FailureKind::diskFull) << c.label;
  EXPECT_EQ(file->lastLineKept(), c.lineKept) << c.label;
  // The file is destroyed before its size is taken, so that the length measured is the final one.
  file.reset();
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir.file("OUT.TXT"))), c.sizeKept) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    FailedWrites, OutputCutBack,
    ::testing::Values(
        CutCase{"the first block fails: no line is kept", {{0, 40}, {1, 90}}, 3 * kBlock, 1, -1, 0},
        CutCase{"the block after two fails",
                {{0, 40}, {1, 90}, {2, kBlock + 7}, {3, 2 * kBlock + 5}},
                4 * kBlock,
                3,
                2,
                kBlock + 7},
        CutCase{"a line noted once its bytes filled a block",
                {{0, 40}, {1, kBlock, true}, {2, kBlock + 9}},
                3 * kBlock,
                2,
                1,
                kBlock},
        CutCase{"a line ending in the block that failed is not kept", {{0, 40}, {1, kBlock + 1}}, 3 * kBlock, 2, 0, 40},
        CutCase{"a line told before bytes that span blocks", {{4, 10}, {5, 3 * kBlock - 10}}, 4 * kBlock, 3, 4, 10},
        CutCase{"the last bytes, written by the close, fail with their lines",
                {{0, 40}, {1, kBlock + 3}, {2, kBlock + 90}},
                kBlock + 100,
                2,
                0,
                40},
        CutCase{"the close fails after whole blocks",
                {{0, 40}, {1, kBlock - 2}, {2, kBlock + 90}},
                kBlock + 100,
                2,
                1,
                kBlock - 2},
        CutCase{"no line noted: nothing is cut", {}, 2 * kBlock + 10, 2, std::nullopt, kBlock}));

}  // namespace
}  // namespace vel2lis
