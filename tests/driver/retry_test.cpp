// What a failed attempt stored survives every later attempt of the run: a
// file an attempt opened for writing is never opened again, under any
// name, and the cause says why the retry cannot succeed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver_harness.hpp"
#include "failing_file_calls.hpp"

namespace vel2lis {
namespace {

using testkit::FaultPlan;
using testkit::ProgramRun;

using Retry = testkit::FailingFileCalls;

const std::string kAnswerN = "answer N and run vel2lis again";

// A document small enough that its output is written at its close alone.
std::string smallDocument() {
  std::string text = "12345678\r";
  for (int line = 1; line <= 2000; ++line) text += " ligne " + std::to_string(line) + " du livre\r";
  return text;
}

std::string converted(const std::string& document) {
  ProgramRun run;
  run.write("BOOK.89T", document);
  run.run("BOOK.89T", "k");
  return run.read("BOOK.TXT");
}

// ":LINE" of the first document line that the first `stored` bytes of the
// output do not hold whole (each line gives one output line, after the
// title line); nothing when they hold no document line.
std::string firstLineNotStored(const std::string& output, std::size_t stored) {
  std::size_t ends = 0;
  for (std::size_t at = output.find("\r\n"); at != std::string::npos && at + 2 <= stored;
       at = output.find("\r\n", at + 2)) {
    ++ends;
  }
  return ends >= 1 ? ":" + std::to_string(ends) : "";
}

// The output fails at its close, the input closed before it: the retry
// opens the input and then meets the output, which it leaves as stored.
TEST_F(Retry, NeverEmptiesTheOutputAFailedAttemptStored) {
  const std::string whole = converted(smallDocument());
  ASSERT_GT(whole.size(), 20480u);
  struct Case {
    const char* label;
    std::size_t stored;
    std::string keys;
  };
  const std::size_t afterALineEnd = whole.find("\r\n", 20000) + 2;
  const Case cases[] = {
      {"short write, N at once", 20480, "n"},
      {"short write, one retry", 20480, "xn"},
      {"short write, three retries", 20480, "xyzn"},
      {"nothing stored, one retry", 0, "xn"},
      {"stored up to a line's end", afterALineEnd, "xxn"},
  };
  for (const Case& c : cases) {
    FaultPlan faults;
    faults.watched = "BOOK.TXT";
    faults.failingWrite = 1;
    faults.storedByFailingWrite = c.stored;
    testkit::plan = &faults;
    ProgramRun run;
    run.write("BOOK.89T", smallDocument());
    EXPECT_EQ(run.run("BOOK.89T", c.keys), 0) << c.label;
    testkit::plan = nullptr;
    EXPECT_TRUE(run.read("BOOK.TXT") == whole.substr(0, c.stored))
        << c.label << ": " << run.read("BOOK.TXT").size() << " bytes kept";
    ASSERT_EQ(run.screen.causes.size(), c.keys.size()) << c.label;
    EXPECT_EQ(run.screen.causes[0],
              "vel2lis: BOOK.89T" + firstLineNotStored(whole, c.stored) +
                  ": error: disk full; LOG.TXT is still open from the failed attempt: " + kAnswerN)
        << c.label;
    if (c.keys.size() < 2) continue;
    // The retry opens the input anew, and the output no more.
    EXPECT_EQ(run.screen.causes[1],
              "vel2lis: BOOK.TXT: error: already open: a failed attempt wrote it, and it keeps what that attempt "
              "stored; BOOK.89T and LOG.TXT are still open from the failed attempt: " +
                  kAnswerN)
        << c.label;
    for (std::size_t retry = 2; retry < c.keys.size(); ++retry) {
      EXPECT_EQ(run.screen.causes[retry],
                "vel2lis: BOOK.89T and LOG.TXT are still open from the failed attempt: " + kAnswerN)
          << c.label;
    }
  }
}

// The log fails at its close, every file closed after it: neither the
// output nor the log is opened again, and both keep what they hold.
TEST_F(Retry, NeverReopensTheLogOrOutputOnceEverythingIsClosed) {
  const std::string whole = converted(smallDocument());
  FaultPlan faults;
  faults.watched = "LOG.TXT";
  faults.failingWrite = 1;
  testkit::plan = &faults;
  ProgramRun run;
  run.write("BOOK.89T", smallDocument());
  EXPECT_EQ(run.run("BOOK.89T", "xxn"), 0);
  testkit::plan = nullptr;
  EXPECT_TRUE(run.read("BOOK.TXT") == whole);
  EXPECT_EQ(run.read("LOG.TXT"), "");
  ASSERT_EQ(run.screen.causes.size(), 3u);
  EXPECT_EQ(run.screen.causes[1],
            "vel2lis: BOOK.TXT: error: already open: a failed attempt wrote it, and it keeps what that attempt "
            "stored; BOOK.89T is still open from the failed attempt: " +
                kAnswerN);
  EXPECT_EQ(run.screen.causes[2], "vel2lis: BOOK.89T is still open from the failed attempt: " + kAnswerN);
}

// A name typed anew that leads to the written file, by a link or in
// another case, is that file too; another output converts, but the log
// it would write is the failed attempt's.
TEST_F(Retry, KnowsTheWrittenFileUnderEveryName) {
  struct Case {
    const char* label;
    std::string typedAgain;
    std::string subject;
  };
  const Case cases[] = {
      {"a hard link to the output", "LINKED.89T", "LINKED.TXT"},
      {"the same name in lower case", "book.89t", "book.TXT"},
      {"another document", "OTHER.89T", "LOG.TXT"},
  };
  for (const Case& c : cases) {
    FaultPlan faults;
    faults.watched = "LOG.TXT";
    faults.failingWrite = 1;
    testkit::plan = &faults;
    ProgramRun run;
    run.write("BOOK.89T", smallDocument());
    run.write("LINKED.89T", "12345678\rautre\r");
    run.write("book.89t", "12345678\rautre\r");
    run.write("OTHER.89T", "12345678\rautre\r");
    run.write("BOOK.TXT", "an older output");
    std::filesystem::create_hard_link(run.dir.file("BOOK.TXT"), run.dir.file("LINKED.TXT"));
    EXPECT_EQ(run.run("", "BOOK.89T\nx" + c.typedAgain + "\nn"), 0) << c.label;
    testkit::plan = nullptr;
    ASSERT_EQ(run.screen.causes.size(), 2u) << c.label;
    EXPECT_TRUE(run.screen.causes[1].starts_with("vel2lis: " + c.subject + ": error: already open: a failed"))
        << c.label << ": " << run.screen.causes[1];
    EXPECT_EQ(run.read("LOG.TXT"), "") << c.label;
    EXPECT_EQ(run.read("LINKED.TXT"), run.read("BOOK.TXT")) << c.label;
    EXPECT_GT(run.read("BOOK.TXT").size(), 1000u) << c.label;
  }
}

}  // namespace
}  // namespace vel2lis
