// The page's conversion against the interactive program: the same document
// must give the same output, log and screen (rows and colour slots).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calculator_file.hpp"
#include "driver_harness.hpp"
#include "page_results.hpp"
#include "web/page_conversion.hpp"

namespace vel2lis {
namespace {

using pagetest::convertHeld;
using pagetest::exampleBook;
using pagetest::pageRows;
using pagetest::RowOf;

// The interactive program's rows after its last clear, as many as the page has.
std::vector<RowOf> programRows(const testkit::MemoryScreen& screen, std::size_t count) {
  std::vector<RowOf> rows;
  for (const testkit::MemoryScreen::Row& row : screen.allRows()) {
    if (row.text == "<clear>") {
      rows.clear();
      continue;
    }
    rows.push_back({row.text, row.slots});
  }
  while (!rows.empty() && rows.front().text.empty()) rows.erase(rows.begin());
  // Cuts only, never pads: a program screen with fewer rows than the page keeps its own length, so
  // the comparison fails instead of meeting empty rows that resize would have added.
  if (rows.size() > count) rows.resize(count);
  return rows;
}

// converts is the expected outcome and also chooses what run.run is given; a case with false still
// has two files on the page, the first of them incomplete.
struct SameAsProgramCase {
  const char* label;
  std::string name;
  std::string bytes;
  bool converts;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const SameAsProgramCase& c, std::ostream* out) { *out << c.label; }

class PageAgainstProgram : public ::testing::TestWithParam<SameAsProgramCase> {};

TEST_P(PageAgainstProgram, SameOutputLogAndScreen) {
  const SameAsProgramCase& c = GetParam();
  testkit::ProgramRun run;
  run.write(c.name, c.bytes);
  run.run(c.name, c.converts ? "k" : "N");
  const PageResult page = convertHeld(c.name, c.bytes);

  ASSERT_EQ(page.converted, c.converts);
  // Asserted, not expected, because the checks below index both files: the output at 0, the log at
  // 1.
  ASSERT_EQ(page.files.size(), 2u);
  EXPECT_EQ(page.files[0].complete, c.converts);
  EXPECT_EQ(page.files[1].name, "LOG.TXT");
  if (c.converts) {
    // The program's file is read under the name the page gave its output. After a failure this
    // comparison is left out, while log and rows are still compared.
    EXPECT_EQ(page.files[0].bytes, run.read(page.files[0].name));
  }
  EXPECT_EQ(page.files[1].bytes, run.read("LOG.TXT"));
  EXPECT_EQ(page.files[0].size, static_cast<std::int64_t>(page.files[0].bytes.size()));
  const std::vector<RowOf> rows = pageRows(page);
  EXPECT_EQ(rows, programRows(run.screen, rows.size()));
  EXPECT_EQ(page.cause.empty(), c.converts);
  for (const testkit::MemoryScreen::Level& level : run.screen.levels) {
    // The program's levels carry their slot number, the page's are indexed by it; at() throws for
    // a slot the page lacks.
    const RecordingScreen::Level& shown = page.screen.levels().at(static_cast<std::size_t>(level.slot));
    EXPECT_EQ((std::vector<int>{shown.red, shown.green, shown.blue}),
              (std::vector<int>{level.red, level.green, level.blue}))
        << "slot " << level.slot;
  }
  // Without this count the loop above would also pass for a program that set no levels.
  EXPECT_EQ(run.screen.levels.size(), 6u);
}

// The labels become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Documents, PageAgainstProgram,
    ::testing::Values(SameAsProgramCase{"Example", "LIVRE.89T", exampleBook(), true},
                      SameAsProgramCase{"Notices", "A.9XT", "12345678\f#x&C\r\nfin #Lvoir#L #Z\r\n&Cmilieu\r\n", true},
                      SameAsProgramCase{"UnclosedLink", "B.9XT", "un\r\ndeux #Lnon ferme\r\ntrois\r\n", false},
                      SameAsProgramCase{"TypeMark", "C.89T", testkit::calculatorFile("x\ny #C%\nz"), false},
                      SameAsProgramCase{"EmptyFile", "D.9XT", "", false}),
    [](const ::testing::TestParamInfo<SameAsProgramCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace vel2lis
