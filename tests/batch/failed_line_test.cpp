// A write that fails behind the conversion is told a few blocks later, at
// the first document line the output does not hold whole; the output kept
// (with --keep-partial, or the interactive program's file written in place)
// is then exactly the converted lines before it, however many output lines
// each document line gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "batch/batch_program.hpp"
#include "driver_harness.hpp"
#include "failing_file_calls.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::FaultPlan;
using testkit::readFile;
using testkit::TempDir;
using testkit::writeFile;

// The file layer writes its blocks whole: the write number k that fails
// leaves the k - 1 blocks before it stored.
constexpr std::size_t kBlock = 256 * 1024;

// Line ends are known to this many bytes, and exactly within a step
// when each line's output ends with the one CR LF.
constexpr std::size_t kStep = 4 * 1024;

struct Shape {
  const char* name;
  bool lineFeeds;  // --lf
  std::string (*line)(std::size_t number);
  bool oneLineEndEach;  // each document line gives one CR LF
};

// Carriage returns after a LF stay in the line, and each ends an output
// line early: three output lines for every document line.
std::string threeOutputLines(std::size_t number) {
  return " ligne " + std::to_string(number) + " du livre\n\rsuite de la ligne\n\rfin\r\n";
}
// Most lines give nothing but their line end: empty, or a code dropped.
std::string mostlyNothing(std::size_t number) {
  if (number % 3 == 0) return "\r\n";
  if (number % 3 == 1) return "#Q\r\n";
  return " la ligne " + std::to_string(number) + ", assez longue pour remplir des blocs\r\n";
}
// With --lf a LF alone ends a line too: the output's line ends are then
// no longer the document's.
std::string lineFeedEnded(std::size_t number) {
  if (number % 4 == 0) return "\n";
  if (number % 4 == 1) return "#Q\n";
  return "la ligne " + std::to_string(number) + " finie par un LF, assez longue pour remplir des blocs\n";
}

const Shape kShapes[] = {
    {"three output lines each", false, threeOutputLines, false},
    {"lines that give nothing", false, mostlyNothing, true},
    {"--lf, lines ended by a LF", true, lineFeedEnded, true},
};

std::string document(const Shape& shape, std::size_t lines) {
  std::string text;
  for (std::size_t number = 1; number <= lines; ++number) text += shape.line(number);
  return text;
}

// What a failed output keeps when the line told is told: the converted
// lines before it, the title line alone before line 1 (a document with no
// line has the header token besides), nothing when no line is told.
std::string keptFor(long told, const std::string& linesBefore) {
  if (told <= 0) return {};
  return told > 1 ? linesBefore : linesBefore.substr(0, linesBefore.find("\r\n") + 2);
}

struct BatchRun {
  int status = -1;
  std::string messages;
  std::string output;
};

// The batch program in this process on BOOK.89T, its messages kept.
BatchRun runBatchOn(const std::string& text, bool lineFeeds, bool keepPartial) {
  TempDir dir;
  writeFile(dir.file("BOOK.89T"), text);
  BatchOptions options;
  // Named from its own directory, so that every run's title line is the same.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  options.files = {"BOOK.89T"};
  options.quiet = true;
  options.jobs = 1;
  options.lineFeeds = lineFeeds;
  options.keepPartial = keepPartial;
  const std::string messagesPath = dir.file("messages").string();
  const int saved = ::dup(STDERR_FILENO);
  const int messages = ::open(messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(messages, STDERR_FILENO);
  ::close(messages);
  BatchRun run;
  run.status = runBatch(options);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::filesystem::current_path(before);
  run.messages = readFile(messagesPath);
  if (std::filesystem::exists(dir.file("BOOK.TXT"))) run.output = readFile(dir.file("BOOK.TXT"));
  return run;
}

// The line a message names after "BOOK.89T:" and before `after`: 0 when
// it names the document alone, -1 when it does not read so.
long lineNamed(const std::string& message, const std::string& after) {
  const std::size_t at = message.find("BOOK.89T:");
  if (at == std::string::npos) return -1;
  const std::size_t digits = at + 9;
  if (message.compare(digits, after.size() - 1, after.substr(1)) == 0) return 0;
  const std::size_t end = message.find(':', digits);
  if (end == std::string::npos || message.compare(end, after.size(), after) != 0) return -1;
  return std::stol(message.substr(digits, end - digits));
}

// What is kept when nothing was stored: no line is named, as the title
// line is none of the document's.
std::size_t linesBeforeTold(long told) { return told > 0 ? static_cast<std::size_t>(told - 1) : 0; }

std::vector<int> writesToTry(int writes) {
  if (writes <= 12) {
    std::vector<int> all;
    for (int k = 1; k <= writes; ++k) all.push_back(k);
    return all;
  }
  return {1, 2, 3, writes / 2, writes - 2, writes - 1, writes};  // a chunked document: a few of its many
}

// What the failing write stores of its block before it fails: nothing,
// whole pages, or a part that ends within a step.
const std::size_t kStoredByTheFailingWrite[] = {0, 5 * kStep, 5 * kStep + 1000};

// The line told is the first the stored bytes do not hold whole; where
// the step the failing write ended in cannot tell, the first the steps
// stored whole do not hold, which is never a line not stored.
void checkLineTold(const Shape& shape, const std::string& where, long told, std::size_t stored,
                   const std::string& linesBefore, const std::string& linesThrough) {
  EXPECT_LE(keptFor(told, linesBefore).size(), stored) << where;
  if (told <= 0) return;
  const bool exact = shape.oneLineEndEach || stored % kStep == 0;
  const std::size_t known = exact ? stored : stored / kStep * kStep;
  EXPECT_GT(linesThrough.size(), known) << where << ": line " << told << " was stored whole";
}

using BatchToldLine = testkit::FailingFileCalls;

void checkBatchAgainstEveryWrite(const Shape& shape, std::size_t lines, std::size_t partial) {
  const std::string text = document(shape, lines);
  FaultPlan counting;
  counting.watched = "BOOK.TXT";
  testkit::plan = &counting;
  const BatchRun whole = runBatchOn(text, shape.lineFeeds, false);
  ASSERT_EQ(whole.status, 0) << whole.messages;
  const int writes = counting.writes.load();
  ASSERT_GE(writes, 3) << shape.name;
  const std::string wholeOutput = runBatchOn(text, shape.lineFeeds, false).output;
  for (const int k : writesToTry(writes)) {
    const std::size_t stored = static_cast<std::size_t>(k - 1) * kBlock + partial;
    if (stored >= wholeOutput.size()) continue;  // the last write is shorter: it would not fail
    for (const bool keepPartial : {false, true}) {
      FaultPlan faults;
      faults.watched = "BOOK.TXT";
      faults.failingWrite = k;
      faults.storedByFailingWrite = partial;
      testkit::plan = &faults;
      const BatchRun failed = runBatchOn(text, shape.lineFeeds, keepPartial);
      testkit::plan = nullptr;
      const std::string where =
          std::string(shape.name) + ", write " + std::to_string(k) + " storing " + std::to_string(partial);
      ASSERT_EQ(failed.status, 1) << where;
      const long told = lineNamed(failed.messages, ": error: disk full\n");
      ASSERT_GE(told, stored < kStep ? 0 : 1) << where << ": " << failed.messages;
      const std::size_t before = linesBeforeTold(told);
      const std::string linesBefore = runBatchOn(document(shape, before), shape.lineFeeds, false).output;
      const std::string linesThrough = runBatchOn(document(shape, before + 1), shape.lineFeeds, false).output;
      checkLineTold(shape, where, told, stored, linesBefore, linesThrough);
      if (keepPartial) {
        EXPECT_TRUE(failed.output == keptFor(told, linesBefore))
            << where << ": kept " << failed.output.size() << " bytes, the lines before " << told << " are "
            << linesBefore.size();
      } else {
        EXPECT_TRUE(failed.output.empty()) << where;
      }
    }
  }
}

TEST_F(BatchToldLine, IsTheFirstLineNotStoredWholeAndKeepPartialHoldsTheLinesBefore) {
  for (const Shape& shape : kShapes) {
    for (const std::size_t partial : kStoredByTheFailingWrite) checkBatchAgainstEveryWrite(shape, 40000, partial);
  }
}

// Large enough to be translated in chunks on the threads of its own, on a
// machine with the processors for it; joined in document order all the same.
TEST_F(BatchToldLine, IsTheSameForADocumentTranslatedInChunks) {
  for (const std::size_t partial : kStoredByTheFailingWrite) checkBatchAgainstEveryWrite(kShapes[1], 220000, partial);
  checkBatchAgainstEveryWrite(kShapes[0], 220000, 0);
}

using InteractiveToldLine = testkit::FailingFileCalls;

struct InteractiveRun {
  std::vector<std::string> causes;
  std::string output;
};

// On one processor the converting thread writes the blocks itself.
InteractiveRun runInteractiveOn(const std::string& text, FaultPlan* faults, unsigned cores = testkit::kSharedOutCores) {
  testkit::ProgramRun run;
  run.cores = cores;
  run.write("BOOK.89T", text);
  testkit::plan = faults;
  run.run("BOOK.89T", faults != nullptr ? "n" : "x");
  testkit::plan = nullptr;
  return InteractiveRun{run.screen.causes, run.read("BOOK.TXT")};
}

void checkInteractiveAgainstEveryWrite(const Shape& shape, std::size_t lines, std::size_t partial,
                                       unsigned cores = testkit::kSharedOutCores) {
  const std::string text = document(shape, lines);
  FaultPlan counting;
  counting.watched = "BOOK.TXT";
  testkit::plan = &counting;
  const InteractiveRun whole = runInteractiveOn(text, &counting, cores);
  ASSERT_TRUE(whole.causes.empty()) << whole.causes.front();
  const int writes = counting.writes.load();
  ASSERT_GE(writes, 3) << shape.name;
  for (const int k : writesToTry(writes)) {
    const std::size_t stored = static_cast<std::size_t>(k - 1) * kBlock + partial;
    if (stored >= whole.output.size()) continue;  // the last write is shorter: it would not fail
    FaultPlan faults;
    faults.watched = "BOOK.TXT";
    faults.failingWrite = k;
    faults.storedByFailingWrite = partial;
    const InteractiveRun failed = runInteractiveOn(text, &faults, cores);
    const std::string where =
        std::string(shape.name) + ", write " + std::to_string(k) + " storing " + std::to_string(partial);
    ASSERT_EQ(failed.causes.size(), 1u) << where;
    const long told = lineNamed(failed.causes[0], ": error: disk full");
    ASSERT_GE(told, stored < kStep ? 0 : 1) << where << ": " << failed.causes[0];
    const std::size_t before = linesBeforeTold(told);
    const std::string linesBefore = runInteractiveOn(document(shape, before), nullptr).output;
    const std::string linesThrough = runInteractiveOn(document(shape, before + 1), nullptr).output;
    checkLineTold(shape, where, told, stored, linesBefore, linesThrough);
    EXPECT_TRUE(failed.output == whole.output.substr(0, stored))
        << where << ": kept " << failed.output.size() << " bytes, " << stored << " were stored";
  }
}

// The interactive program keeps its output where it stands, as stored,
// and names the first line the stored blocks do not hold whole.
TEST_F(InteractiveToldLine, IsTheFirstLineNotStoredWholeAndTheOutputHoldsTheLinesBefore) {
  for (const std::size_t partial : kStoredByTheFailingWrite) {
    checkInteractiveAgainstEveryWrite(kShapes[0], 40000, partial);
    checkInteractiveAgainstEveryWrite(kShapes[1], 40000, partial);
    checkInteractiveAgainstEveryWrite(kShapes[1], 40000, partial, 1);
  }
}

TEST_F(InteractiveToldLine, IsTheSameForADocumentTranslatedInChunks) {
  for (const std::size_t partial : kStoredByTheFailingWrite) {
    checkInteractiveAgainstEveryWrite(kShapes[1], 220000, partial);
  }
  checkInteractiveAgainstEveryWrite(kShapes[0], 220000, 0);
}

}  // namespace
}  // namespace vel2lis
