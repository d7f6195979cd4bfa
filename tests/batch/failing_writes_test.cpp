// Both programs against a file layer whose write number k, close or rename
// fails, at every k, for the output and for the log: the run fails, a file
// that stood there stays as it was, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_program.hpp"
#include "convert/messages.hpp"
#include "driver_harness.hpp"
#include "failing_file_calls.hpp"
#include "one_processor.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::FailingFileCalls;
using testkit::FaultPlan;
using testkit::plan;
using testkit::readFile;
using testkit::TempDir;
using testkit::writeFile;

// Bare text whose output is more than two blocks of the file layer, so that
// blocks are written behind the conversion and the last one by the close.
std::string document(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += " Une ligne de texte ordinaire, la " + std::to_string(i) + "e.\r\n";
  return text;
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The batch program, in this process, its messages kept off the test's own.
int runBatchQuietly(BatchOptions options) {
  const int saved = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
  options.quiet = true;
  options.jobs = 1;
  const int status = runBatch(options);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  return status;
}

// How many writes reach the watched file when none fails.
int writesOf(const std::function<void()>& run, const std::string& watchedName) {
  FaultPlan counting;
  counting.watched = watchedName;
  plan = &counting;
  run();
  return counting.writes.load();
}

struct BatchFiles {
  TempDir dir;
  BatchOptions options;
  explicit BatchFiles(std::size_t lines) : BatchFiles(document(lines)) {}
  explicit BatchFiles(const std::string& text) {
    writeFile(dir.file("BOOK.89T"), text);
    writeFile(dir.file("BOOK.TXT"), "the old output");
    writeFile(dir.file("run.log"), "");
    options.files = {dir.file("BOOK.89T").string()};
  }
};

// Each case twice: with the processors the tests have, whose files are
// written behind the conversion, and held to one, whose files the
// converting thread writes itself.
class AgainstFailingCalls : public FailingFileCalls, public testing::WithParamInterface<bool> {
 protected:
  bool oneProcessor() const { return GetParam(); }
  // For the batch program, which counts the processors it may use.
  void holdAsAsked(std::optional<testkit::OneProcessor>& held) const {
    if (oneProcessor()) held.emplace();
  }
  // For the interactive program, which is told them.
  unsigned cores() const { return oneProcessor() ? 1 : testkit::kSharedOutCores; }
};

std::string processorsName(const testing::TestParamInfo<bool>& info) {
  return info.param ? "OneProcessor" : "AllProcessors";
}

using BatchAgainstFailingCalls = AgainstFailingCalls;

// A document whose output ends exactly where a block of the file layer
// does: its last block is written behind, and nothing is left for the close.
std::string endingOnABlockEdge() {
  constexpr std::size_t kTwoBlocks = 2 * 256 * 1024;
  const std::string start = document(11000);
  BatchFiles probe(start);
  runBatchQuietly(probe.options);
  const std::size_t size = readFile(probe.dir.file("BOOK.TXT")).size();
  EXPECT_LT(size + 2, kTwoBlocks);
  return start + " " + std::string(kTwoBlocks - size - 2, 'a') + "\r\n";
}

TEST_P(BatchAgainstFailingCalls, EveryWriteCloseAndRenameOfTheOutputFailsTheRunAndKeepsTheOldFile) {
  std::optional<testkit::OneProcessor> held;
  holdAsAsked(held);
  const std::string onTheEdge = endingOnABlockEdge();
  for (const std::string& text : {document(20), document(16000), onTheEdge}) {
    BatchFiles files(text);
    if (&text == &onTheEdge) {
      runBatchQuietly(files.options);
      ASSERT_EQ(readFile(files.dir.file("BOOK.TXT")).size(), 2u * 256 * 1024);
    }
    const int writes = writesOf([&] { runBatchQuietly(files.options); }, "BOOK.TXT");
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    ASSERT_GE(writes, lines > 100 ? 2 : 1);
    writeFile(files.dir.file("BOOK.TXT"), "the old output");
    for (int k = 1; k <= writes + 2; ++k) {
      FaultPlan faults;
      faults.watched = "BOOK.TXT";
      faults.failingWrite = k <= writes ? k : 0;
      faults.failClose = k == writes + 1;
      faults.failRename = k == writes + 2;
      plan = &faults;
      EXPECT_EQ(runBatchQuietly(files.options), 1) << lines << " lines, call " << k;
      EXPECT_EQ(readFile(files.dir.file("BOOK.TXT")), "the old output") << k;
      EXPECT_EQ(namesIn(files.dir.path()), (std::vector<std::string>{"BOOK.89T", "BOOK.TXT", "run.log"})) << k;
    }
  }
}

TEST_P(BatchAgainstFailingCalls, EveryWriteCloseAndRenameOfTheLogFailsTheRunAndKeepsTheOldLog) {
  std::optional<testkit::OneProcessor> held;
  holdAsAsked(held);
  // Enough codes dropped for the log to take several blocks.
  std::string text;
  for (int i = 0; i < 30000; ++i) text += " #Q ligne " + std::to_string(i) + "\r\n";
  BatchFiles files(1);
  writeFile(files.dir.file("BOOK.89T"), text);
  files.options.logFile = files.dir.file("run.log").string();
  const int writes = writesOf([&] { runBatchQuietly(files.options); }, "run.log");
  ASSERT_GE(writes, 3);
  const std::string oldLog = readFile(files.dir.file("run.log"));
  ASSERT_EQ(oldLog.rfind(text::logStart, 0), 0u);
  for (int k = 1; k <= writes + 2; ++k) {
    FaultPlan faults;
    faults.watched = "run.log";
    faults.failingWrite = k <= writes ? k : 0;
    faults.failClose = k == writes + 1;
    faults.failRename = k == writes + 2;
    plan = &faults;
    EXPECT_EQ(runBatchQuietly(files.options), 1) << "call " << k;
    EXPECT_EQ(readFile(files.dir.file("run.log")), oldLog) << k;
    EXPECT_EQ(namesIn(files.dir.path()), (std::vector<std::string>{"BOOK.89T", "BOOK.TXT", "run.log"})) << k;
  }
}

// The interactive program replaces its files' contents where they stand:
// what it must never do is call a conversion complete that was not stored.
using InteractiveAgainstFailingCalls = AgainstFailingCalls;

TEST_P(InteractiveAgainstFailingCalls, EveryFailedWriteOrCloseOfOutputOrLogIsAFailureShown) {
  const std::string kError(text::errorMessage);
  std::string text = document(12000);
  for (int i = 0; i < 30000; ++i) text += " #Q\r\n";
  for (const std::string name : {"BOOK.TXT", "LOG.TXT"}) {
    testkit::ProgramRun counted;
    counted.cores = cores();
    counted.write("BOOK.89T", text);
    const int writes = writesOf([&] { counted.run("BOOK.89T", "x"); }, name);
    ASSERT_GE(writes, 2) << name;
    ASSERT_EQ(counted.status, 0);
    for (int k = 1; k <= writes + 1; ++k) {
      testkit::ProgramRun run;
      run.cores = cores();
      run.write("BOOK.89T", text);
      FaultPlan faults;
      faults.watched = name;
      faults.failingWrite = k <= writes ? k : 0;
      faults.failClose = k == writes + 1;
      plan = &faults;
      run.run("BOOK.89T", "n");
      const std::vector<std::string> screen = run.all();
      EXPECT_NE(std::find(screen.begin(), screen.end(), kError), screen.end()) << name << ", call " << k;
      EXPECT_EQ(namesIn(run.dir.path()), (std::vector<std::string>{"BOOK.89T", "BOOK.TXT", "LOG.TXT"})) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Processors, BatchAgainstFailingCalls, testing::Bool(), processorsName);
INSTANTIATE_TEST_SUITE_P(Processors, InteractiveAgainstFailingCalls, testing::Bool(), processorsName);

}  // namespace
}  // namespace vel2lis
