// On one usable processor the interactive program's files are written by
// the converting thread: no writing thread is started, and the files, the
// log and the screen are those of a run whose files are written behind,
// a full disk included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "convert/messages.hpp"
#include "driver_harness.hpp"
#include "platform/write_behind.hpp"
#include "translate/notice_texts.hpp"

namespace vel2lis {
namespace {

using testkit::ProgramRun;

// Text of about 2.4 MB, its output several blocks of the file layer: page
// breaks from about 1 MB on (a notice shown once), and a dropped code on
// every hundredth line (a log line each).
std::string largeDocument() {
  std::string text = "12345678\r";
  for (int i = 0; i < 60000; ++i) {
    text += " Une ligne de texte ordinaire, la " + std::to_string(i) + "e.";
    if (i % 100 == 0) text += "#Q";
    if (i >= 25000 && i % 5000 == 0) text += "\f";
    text += "\r";
  }
  return text;
}

struct Outcome {
  int status = -1;
  std::string output;
  std::string log;
  std::vector<std::string> screen;
  std::size_t writingThreads = 0;
};

// A run on the given processors over old files large enough to be
// emptied behind the conversion.
Outcome runOn(unsigned cores, const std::vector<std::string>& fullDisk) {
  ProgramRun run;
  run.cores = cores;
  run.fullDisk = fullDisk;
  run.write("BIG.89T", largeDocument());
  run.write("BIG.TXT", std::string(5 * 1024 * 1024, 'o'));
  run.write("LOG.TXT", std::string(5 * 1024 * 1024, 'l'));
  const std::size_t before = WriteBehind::threadsStarted();
  Outcome outcome;
  outcome.status = run.run("BIG.89T", "n");
  outcome.writingThreads = WriteBehind::threadsStarted() - before;
  outcome.output = run.read("BIG.TXT");
  outcome.log = run.read("LOG.TXT");
  outcome.screen = run.all();
  return outcome;
}

TEST(OneProcessor, StartsNoWritingThreadAndConvertsTheSame) {
  const Outcome one = runOn(1, {});
  const Outcome several = runOn(testkit::kSharedOutCores, {});
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(one.writingThreads, 0u);
  EXPECT_GE(several.writingThreads, 1u) << "the output, written behind";
  EXPECT_GT(one.output.size(), 2'000'000u);
  EXPECT_TRUE(one.output == several.output);
  EXPECT_TRUE(one.log == several.log);
  EXPECT_EQ(one.screen, several.screen);
}

// The failed first block is told as many blocks later as when written
// behind: the page breaks' notice, some 1 MB into the output, comes first.
TEST(OneProcessor, AFullDiskIsToldAtTheSamePointAsWhenWrittenBehind) {
  const Outcome one = runOn(1, {"BIG.TXT"});
  const Outcome several = runOn(testkit::kSharedOutCores, {"BIG.TXT"});
  EXPECT_EQ(one.writingThreads, 0u);
  EXPECT_EQ(one.screen, several.screen);
  EXPECT_TRUE(one.log == several.log);
  const auto shown = [&](std::string_view line) {
    return std::find(one.screen.begin(), one.screen.end(), std::string(line)) != one.screen.end();
  };
  EXPECT_TRUE(shown(text::errorMessage));
  EXPECT_TRUE(shown(text::bookmarkNotice));
}

}  // namespace
}  // namespace vel2lis
