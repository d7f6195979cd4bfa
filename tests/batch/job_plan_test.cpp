// Planning a run: small inputs read whole on the way, and converted from
// what was read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_program.hpp"
#include "batch/job_plan.hpp"
#include "calculator_file.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

// Bytes one input may have and still be held. The limit is inclusive: a file of exactly 65536
// bytes is held, one of 65537 is not.
constexpr std::size_t kHeldFileLimit = 64 * 1024;
// Bytes held by the whole run: 4194304 / 65536 = 64 inputs of the largest size held, with nothing
// left over.
constexpr std::size_t kHeldBudget = 4 * 1024 * 1024;

// May be called more than once for one directory: create_directory reports an existing directory
// by returning false and does not throw. A call after "out" was removed makes it again.
BatchOptions optionsFor(const TempDir& dir, const std::vector<std::string>& names) {
  BatchOptions options;
  for (const std::string& name : names) options.files.push_back(dir.file(name).string());
  std::filesystem::create_directory(dir.file("out"));
  options.outputDir = dir.file("out").string();
  options.quiet = true;
  return options;
}

// The same size gives the same bytes, so a test can write a document and later build it again to
// compare.
std::string documentOf(std::size_t size) {
  std::string text = "12345678\r";
  while (text.size() < size) text += "line " + std::to_string(text.size()) + "\r";
  // The loop may run past the size, so the tail is cut. For 20 the text grows 9, 16, 24 bytes and
  // is cut to 20, in the middle of its last line.
  text.resize(size);
  return text;
}

TEST(HeldInputs, SmallInputsAreHeldUpToTheLimitOfEach) {
  TempDir dir;
  dir.write("SMALL.89T", documentOf(100));
  dir.write("LIMIT.89T", documentOf(kHeldFileLimit));
  dir.write("LARGER.89T", documentOf(kHeldFileLimit + 1));
  const JobPlan plan = planJobs(optionsFor(dir, {"SMALL.89T", "LIMIT.89T", "LARGER.89T"}));
  ASSERT_EQ(plan.jobs.size(), 3u);
  ASSERT_NE(plan.jobs[0].held, nullptr);
  EXPECT_EQ(plan.jobs[0].held->bytes, documentOf(100));
  ASSERT_NE(plan.jobs[1].held, nullptr);
  EXPECT_EQ(plan.jobs[1].held->bytes.size(), kHeldFileLimit);
  EXPECT_EQ(plan.jobs[2].held, nullptr);
}

// The run holds 4 MiB at most: the inputs after those are read when converted.
TEST(HeldInputs, TheRunHoldsNoMoreThanItsBudget) {
  TempDir dir;
  const std::size_t fit = kHeldBudget / kHeldFileLimit;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < fit + 2; ++i) {
    names.push_back("D" + std::to_string(i) + ".89T");
    dir.write(names.back(), documentOf(kHeldFileLimit));
  }
  dir.write("TINY.89T", documentOf(20));  // even a small one finds no room left
  names.push_back("TINY.89T");
  const JobPlan plan = planJobs(optionsFor(dir, names));
  ASSERT_EQ(plan.jobs.size(), names.size());
  // With fit at 64 there are 67 names: 0 to 63 are held, while D64, D65 and TINY have a null held.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(plan.jobs[i].held != nullptr, i < fit) << names[i];
}

// Converted from the bytes read as the run was planned: the inputs may be
// gone by then, and the outputs are those of inputs read afresh.
TEST(HeldInputs, HeldInputsConvertWithoutTheirFiles) {
  TempDir dir;
  dir.write("A.89T", "12345678\rfirst #Zdocument\r");
  dir.write("B.89T", testkit::calculatorFile("second\rdocument"));
  dir.write("LIB.89G", testkit::groupFile({{"main", "one", testkit::textType, testkit::calculatorText("in a group")},
                                           {"main", "two", testkit::textType, testkit::calculatorText("also")}}));
  const std::vector<std::string> names = {"A.89T", "B.89T", "LIB.89G"};
  const LocalTime fixed{2026, 1, 1, 12, 0, 0, 0};
  const int status = runPlannedJobs(optionsFor(dir, names), planJobs(optionsFor(dir, names)).jobs, fixed, nullptr, 1);
  const std::vector<std::string> outputs = {"out/A.TXT", "out/B.TXT", "out/LIB/main/one.TXT", "out/LIB/main/two.TXT"};
  std::vector<std::string> afresh;
  for (const std::string& output : outputs) afresh.push_back(dir.read(output));
  // Without this the second run could leave an output unwritten and the comparison would still
  // pass on the first run's file.
  std::filesystem::remove_all(dir.file("out"));

  const BatchOptions options = optionsFor(dir, names);
  JobPlan plan = planJobs(options);
  // Three names make four jobs, since the group file gives one for each of its two texts.
  ASSERT_EQ(plan.jobs.size(), 4u);
  // Checked before the inputs are deleted, as a job without held bytes would have nothing left to
  // read.
  for (const Job& job : plan.jobs) ASSERT_NE(job.held, nullptr) << job.argument;
  for (const std::string& name : names) std::filesystem::remove(dir.file(name));
  EXPECT_EQ(runPlannedJobs(options, std::move(plan.jobs), fixed, nullptr, 1), status);
  for (std::size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(dir.read(outputs[i]), afresh[i]) << outputs[i];
}

}  // namespace
}  // namespace vel2lis
