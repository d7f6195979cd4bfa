// The ordered report: documents finishing in any order are delivered in
// theirs, and bytes held back are never lost.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "batch/ordered_report.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

struct Collected {
  std::mutex mutex;
  std::string messages;
  std::string log;
  ReportDestinations destinations() {
    return ReportDestinations{[this](std::string_view text) {
                                std::lock_guard lock(mutex);
                                messages += text;
                              },
                              [this](std::string_view text) {
                                std::lock_guard lock(mutex);
                                log += text;
                              }};
  }
};

TEST(OrderedReport, DocumentsFinishingInAnyOrderAreDeliveredInTheirOrder) {
  Collected out;
  OrderedReport report(3, out.destinations());
  report.document(2).message("c1\n");
  report.document(1).message("b1\n");
  report.document(0).message("a1\n");
  EXPECT_EQ(out.messages, "a1\n");  // the first document writes straight through
  report.finished(2);
  report.document(1).logRecords("B");
  EXPECT_EQ(out.messages, "a1\n");
  report.finished(0);
  EXPECT_EQ(out.messages, "a1\nb1\n");
  EXPECT_EQ(out.log, "B");
  report.document(1).message("b2\n");  // now the earliest unfinished: straight through
  EXPECT_EQ(out.messages, "a1\nb1\nb2\n");
  report.finished(1);
  EXPECT_EQ(out.messages, "a1\nb1\nb2\nc1\n");
}

// The nameless files this process holds open in directory. Windows has no
// file without a name: there it is one that goes when it is closed, and the
// directory shows it while it is open.
std::size_t namelessFilesIn(const std::filesystem::path& directory) {
  std::size_t count = 0;
#ifdef _WIN32
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with("vel2lis-batch-held-")) ++count;
  }
#else
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.rfind(directory.string() + "/", 0) == 0 && target.ends_with(" (deleted)")) ++count;
  }
#endif
  return count;
}

// Holds 20,000 lines for a document behind one that has not finished, and
// gives back what reached the destination.
std::string heldBehindAnother(std::string& expected, std::size_t* namelessWhileHeld = nullptr,
                              const std::filesystem::path& directory = {}) {
  Collected out;
  OrderedReport report(2, out.destinations());
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "held line " + std::to_string(i) + "\n";
    report.document(1).message(line);
    expected += line;
  }
  if (namelessWhileHeld != nullptr) *namelessWhileHeld = namelessFilesIn(directory);
  report.finished(1);
  EXPECT_EQ(out.messages, "");
  report.finished(0);
  EXPECT_FALSE(report.lostAny());
  return out.messages;
}

// The directory the system gives for temporary files, while it lives.
class TemporaryDirectoryIs {
 public:
#ifdef _WIN32
  explicit TemporaryDirectoryIs(const std::string& directory) : previous_(std::getenv("TMP")) {
    ::_putenv_s("TMP", directory.c_str());
  }
  ~TemporaryDirectoryIs() { ::_putenv_s("TMP", previous_.c_str()); }

 private:
  std::string previous_;
#else
  explicit TemporaryDirectoryIs(const std::string& directory) { ::setenv("TMPDIR", directory.c_str(), 1); }
  ~TemporaryDirectoryIs() { ::unsetenv("TMPDIR"); }
#endif
};

TEST(OrderedReport, HeldBytesBeyondTheBoundGoToANamelessFileAndComeBackWhole) {
  testkit::TempDir dir;
  const TemporaryDirectoryIs tmp(dir.path().string());
  std::string expected;
  std::size_t nameless = 0;
  EXPECT_EQ(heldBehindAnother(expected, &nameless, dir.path()), expected);
  EXPECT_EQ(nameless, 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing with a name is left";
  EXPECT_EQ(namelessFilesIn(dir.path()), 0u);
}

TEST(OrderedReport, WithNoRoomForAFileTheBytesStayInMemoryAndNoneIsLost) {
  testkit::TempDir dir;
  {
    const TemporaryDirectoryIs missing((dir.path() / "missing").string());
    std::string expected;
    EXPECT_EQ(heldBehindAnother(expected), expected);
  }
}

// A file that takes the first bound's worth and then no more: the write that
// fails is undone and the rest stays in memory.
TEST(OrderedReport, WhenTheFileStopsGrowingTheRestStaysInMemoryAndNoneIsLost) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: the limit on a file's size (RLIMIT_FSIZE) has no Windows counterpart";
#else
  testkit::TempDir dir;
  const TemporaryDirectoryIs tmp(dir.path().string());
  struct rlimit previous {};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  struct rlimit small = previous;
  small.rlim_cur = 100 * 1024;
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string expected;
  const std::string delivered = heldBehindAnother(expected);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(delivered, expected);
#endif
}

TEST(OrderedReport, ThreadsWritingAtOnceKeepEachDocumentWholeAndInOrder) {
  Collected out;
  constexpr std::size_t kDocuments = 8;
  OrderedReport report(kDocuments, out.destinations());
  std::vector<std::thread> threads;
  for (std::size_t d = 0; d < kDocuments; ++d) {
    threads.emplace_back([&report, d] {
      for (int i = 0; i < 500; ++i) report.document(d).message(std::to_string(d) + ":" + std::to_string(i) + "\n");
      report.finished(d);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string expected;
  for (std::size_t d = 0; d < kDocuments; ++d) {
    for (int i = 0; i < 500; ++i) expected += std::to_string(d) + ":" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(out.messages, expected);
}

// One big document of 300 MB, 120 MB read in 2 s: the share of the bytes,
// the rate and the time left, the bar and then the documents giving way
// first as the terminal narrows.

}  // namespace
}  // namespace vel2lis
