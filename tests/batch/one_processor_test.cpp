// Held to one processor, the batch program writes its output and its log
// on the converting thread: no writing thread is started, and the files
// are those of a run on every processor the tests have.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "batch/batch_program.hpp"
#include "convert/exit_status.hpp"
#include "one_processor.hpp"
#include "platform/write_behind.hpp"
#include "platform/usable_cpus.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::readFile;
using testkit::TempDir;
using testkit::writeFile;

// About 2.4 MB of text, a dropped code on every hundredth line.
std::string largeDocument() {
  std::string text;
  for (int i = 0; i < 60000; ++i) {
    text += " Une ligne de texte ordinaire, la " + std::to_string(i) + "e.";
    if (i % 100 == 0) text += "#Q";
    text += "\r\n";
  }
  return text;
}

struct Outcome {
  int status = -1;
  std::string output;
  std::string log;
  std::size_t writingThreads = 0;
};

// The batch program, in this process, with its messages kept off the test's.
Outcome convertIn(const TempDir& dir) {
  BatchOptions options;
  options.files = {dir.file("BOOK.89T").string()};
  options.logFile = dir.file("run.log").string();
  options.quiet = true;
  const int saved = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
  const std::size_t before = WriteBehind::threadsStarted();
  Outcome outcome;
  outcome.status = runBatch(options);
  outcome.writingThreads = WriteBehind::threadsStarted() - before;
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  outcome.output = readFile(dir.file("BOOK.TXT"));
  outcome.log = readFile(dir.file("run.log"));
  return outcome;
}

TEST(BatchOnOneProcessor, StartsNoWritingThreadAndConvertsTheSame) {
  ::setenv("SOURCE_DATE_EPOCH", "1767225600", 1);  // the same times in both logs
  TempDir dir;
  writeFile(dir.file("BOOK.89T"), largeDocument());
  writeFile(dir.file("BOOK.TXT"), std::string(5 * 1024 * 1024, 'o'));
  Outcome one;
  {
    const testkit::OneProcessor held;
    ASSERT_EQ(usableCpus(), 1u);
    one = convertIn(dir);
  }
  const Outcome all = convertIn(dir);
  ::unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(one.status, exitStatus::done);
  ASSERT_EQ(all.status, exitStatus::done);
  EXPECT_EQ(one.writingThreads, 0u);
  if (usableCpus() > 1) {
    EXPECT_GE(all.writingThreads, 1u) << "the output, written behind";
  }
  EXPECT_GT(one.output.size(), 2'000'000u);
  EXPECT_TRUE(one.output == all.output);
  EXPECT_TRUE(one.log == all.log);
}

}  // namespace
}  // namespace vel2lis
