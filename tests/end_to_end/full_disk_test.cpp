// A disk that fills, on a small tmpfs of its own, and a file size limit:
// both programs name the first document line the output does not hold
// whole, the output keeps every whole line before it, and a retry of the
// interactive program never empties what a failed attempt stored.
// Mounting takes root: without it the tmpfs tests are skipped.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <string>

#include "programs.hpp"

namespace vel2lis {
namespace {

using testkit::kBatch;
using testkit::kFixedTime;
using testkit::kInteractive;
using testkit::readFile;
using testkit::runProcess;
using testkit::TempDir;
using testkit::writeFile;

constexpr std::size_t kPage = 4096;

// A tmpfs of `size` bytes mounted at DIR/DISK for the fixture's lifetime.
class SmallDisk {
 public:
  SmallDisk(const TempDir& dir, std::size_t size) : path_(dir.file("DISK")) {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + std::to_string(size) + ",mode=0755";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  std::size_t freeBytes() const {
    struct statvfs info {};
    ::statvfs(path_.c_str(), &info);
    return static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
  }
  // Leaves `pages` pages free, the rest taken by a file of its own.
  void leaveFree(std::size_t pages) const { writeFile(file("FILLER"), std::string(freeBytes() - pages * kPage, 'f')); }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

// Lines that each give one output line, of varied lengths.
std::string book(std::size_t lines) {
  std::string text;
  for (std::size_t line = 1; line <= lines; ++line) {
    text += " Ligne " + std::to_string(line) + " du livre" + std::string(line % 37, '.') + "\r\n";
  }
  return text;
}

// The length of text up to and with its count-th CR LF.
std::size_t afterLineEnds(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) at = text.find("\r\n", at) + 2;
  return at;
}

// The line a message names after `prefix` ("DISK/BOOK.89T:"), 0 for none.
std::size_t lineNamed(const std::string& message, const std::string& prefix) {
  const std::size_t at = message.find(prefix);
  if (at == std::string::npos) return 0;
  return std::stoul("0" + message.substr(at + prefix.size()));
}

// What the program converts from DISK/BOOK.89T when there is room: the
// same names in a plain directory.
std::string wholeOutput(const std::string& text, bool batch) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("DISK"));
  writeFile(dir.file("DISK/BOOK.89T"), text);
  if (batch) {
    runProcess(kBatch, {"-q", "DISK/BOOK.89T"}, dir.path().string(), "", kFixedTime);
  } else {
    runProcess(kInteractive, {"DISK/BOOK.89T"}, dir.path().string(), "k");
  }
  return readFile(dir.file("DISK/BOOK.TXT"));
}

// The line named is the first that `stored` bytes do not hold whole.
void expectFirstLineNotStored(const std::string& whole, std::size_t line, std::size_t stored, const char* where) {
  ASSERT_GE(line, 1u) << where;
  EXPECT_LE(afterLineEnds(whole, line), stored) << where << ": line " << line - 1 << " was not stored whole";
  EXPECT_GT(afterLineEnds(whole, line + 1), stored) << where << ": line " << line << " was stored whole";
}

// The disk takes 5 pages of an output of about 22 KB: the answer N keeps
// them, and so does every retry before it.
TEST(FullDisk, ARetryOfVel2lisKeepsWhatTheFailedAttemptStored) {
  const std::string text = book(590);
  const std::string whole = wholeOutput(text, false);
  ASSERT_GT(whole.size(), 20 * 1024u);
  ASSERT_LT(whole.size(), 32 * 1024u);
  for (const char* keys : {"N", "xN", "xyN"}) {
    TempDir dir;
    SmallDisk disk(dir, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs takes root";
    writeFile(disk.file("BOOK.89T"), text);
    disk.leaveFree(5);
    const auto result = runProcess(kInteractive, {"DISK/BOOK.89T"}, dir.path().string(), keys);
    EXPECT_EQ(result.exitStatus, 0) << keys << "\n" << result.err;
    const std::string kept = readFile(disk.file("BOOK.TXT"));
    EXPECT_EQ(kept.size(), 5 * kPage) << keys;
    EXPECT_TRUE(kept == whole.substr(0, kept.size())) << keys;
    expectFirstLineNotStored(whole, lineNamed(result.err, "DISK/BOOK.89T:"), kept.size(), keys);
    if (std::string(keys) != "N") {
      EXPECT_NE(result.err.find("vel2lis: DISK/BOOK.TXT: error: already open: a failed attempt wrote it, and it "
                                "keeps what that attempt stored; DISK/BOOK.89T and LOG.TXT are still open"),
                std::string::npos)
          << result.err;
    }
  }
}

// A disk that fills in the middle of a block of the file layer: the
// short write that fills it stored whole pages, and the lines on them.
TEST(FullDisk, BothProgramsNameTheFirstLineNotStoredWhole) {
  const std::string text = book(20000);
  for (const bool batch : {false, true}) {
    const char* where = batch ? "vel2lis-batch --keep-partial" : "vel2lis";
    const std::string whole = wholeOutput(text, batch);
    TempDir dir;
    SmallDisk disk(dir, 2 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs takes root";
    writeFile(disk.file("BOOK.89T"), text);
    disk.leaveFree(150);  // 600 KiB: past two blocks of 256 KiB, less than the output
    ASSERT_GT(whole.size(), disk.freeBytes());
    const std::size_t room = disk.freeBytes();
    const auto result =
        batch ? runProcess(kBatch, {"-q", "--keep-partial", "DISK/BOOK.89T"}, dir.path().string(), "", kFixedTime)
              : runProcess(kInteractive, {"DISK/BOOK.89T"}, dir.path().string(), "N");
    EXPECT_EQ(result.exitStatus, batch ? 1 : 0) << where << "\n" << result.err;
    const std::size_t line = lineNamed(result.err, "DISK/BOOK.89T:");
    const std::string kept = readFile(disk.file("BOOK.TXT"));
    EXPECT_TRUE(kept == whole.substr(0, kept.size())) << where;
    if (batch) {
      // Cut back after the last whole line; the disk held the output's
      // temporary, so the line is judged against the room it had.
      EXPECT_EQ(kept.size(), afterLineEnds(whole, line)) << where;
      expectFirstLineNotStored(whole, line, room / kPage * kPage, where);
    } else {
      EXPECT_EQ(kept.size(), room) << where;
      expectFirstLineNotStored(whole, line, kept.size(), where);
    }
  }
}

// A file size limit lets a write store up to it, wherever it falls.
TEST(FullDisk, AFileSizeLimitIsMetInTheMiddleOfALine) {
  const std::string text = book(20000);
  for (const bool batch : {false, true}) {
    const char* where = batch ? "vel2lis-batch --keep-partial" : "vel2lis";
    const std::string whole = wholeOutput(text, batch);
    for (const char* limit : {"1", "201", "1001"}) {  // blocks of 512 bytes
      TempDir dir;
      std::filesystem::create_directory(dir.file("DISK"));
      writeFile(dir.file("DISK/BOOK.89T"), text);
      const std::string program = batch ? "\"$1\" -q --keep-partial" : "\"$0\"";
      const auto result = runProcess(
          "/bin/sh",
          {"-c", std::string("ulimit -f ") + limit + " && exec " + program + " DISK/BOOK.89T", kInteractive, kBatch},
          dir.path().string(), "N", kFixedTime);
      const std::size_t stored = std::stoul(limit) * 512;
      const std::string kept = readFile(dir.file("DISK/BOOK.TXT"));
      EXPECT_TRUE(kept == whole.substr(0, kept.size())) << where << ", " << limit;
      const std::size_t line = lineNamed(result.err, "DISK/BOOK.89T:");
      expectFirstLineNotStored(whole, line, stored, where);
      EXPECT_EQ(kept.size(), batch ? afterLineEnds(whole, line) : stored) << where << ", " << limit;
    }
  }
}

}  // namespace
}  // namespace vel2lis
