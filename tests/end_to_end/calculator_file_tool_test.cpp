// make-calculator-file, run as the examples and the fuzz seeds are made.
#include <gtest/gtest.h>

#include <filesystem>

#include "printers.hpp"

#include "calculator_file.hpp"
#include "input/calculator_table.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::readFile;
using testkit::runProcess;
using testkit::TempDir;

// Runs make-calculator-file in a temporary directory and checks the files it writes and the cases
// it refuses. Files that should be right are read back with readCalculatorTable, the project's own
// reader, and a group is also compared byte for byte with one built by the test kit. The failing
// cases check the exit status and, for group files, that none is left behind. Inputs and outputs
// are named relative to the temporary directory, where tool() starts the program.
const std::string kTool = MAKE_CALCULATOR_FILE_BINARY;

// Gives the program an empty standard input, so a form that reads its text from there would get no
// bytes instead of waiting.
testkit::ProcessResult tool(const TempDir& dir, const std::vector<std::string>& args) {
  return runProcess(kTool, args, dir.path().string(), "");
}

TEST(CalculatorFileTool, WritesAGroupOfSeveralFoldersAndTypes) {
  TempDir dir;
  dir.write("one.txt", "Bonjour\n&CTitre\n");
  dir.write("two.txt", "fin");
  // A program's bytes are stored as they are, whereas the two text files go through the conversion
  // that calculatorText models.
  dir.write("prog.bin", "\x01\x02\xDC\x12");
  const auto result =
      tool(dir, {"--group", "LIB.89G", "main/livre1=one.txt", "main/prog:12=prog.bin", "notes/livre1=two.txt"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string file = readFile(dir.file("LIB.89G"));
  ByteView bytes(file);
  const CalculatorTable table = readCalculatorTable(bytes);
  ASSERT_EQ(table.content, CalculatorContent::group) << table.notATableBecause;
  // Has to stop the test on failure, because the loop below indexes three variables.
  ASSERT_EQ(table.variables.size(), 3u);
  const std::vector<std::string> expected[] = {
      {"main", "livre1", "text"}, {"main", "prog", "program"}, {"notes", "livre1", "text"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const CalculatorVariable& variable = table.variables[i];
    EXPECT_EQ((std::vector<std::string>{variable.folder, variable.name, typeName(variable.typeCode)}), expected[i]);
    EXPECT_TRUE(variable.consistent()) << variable.problem;
  }
  const CalculatorVariable& first = table.variables[0];
  // Checks that the start and length given by the table really enclose the first text within the
  // file.
  EXPECT_EQ(file.substr(static_cast<std::size_t>(first.textStart), static_cast<std::size_t>(first.textLength)),
            testkit::calculatorText("Bonjour\n&CTitre\n"));
  // The whole file is compared as well, since bytes that the reader does not look at could be
  // wrong without any check above failing.
  EXPECT_EQ(file,
            testkit::groupFile({{"main", "livre1", testkit::textType, testkit::calculatorText("Bonjour\n&CTitre\n")},
                                {"main", "prog", testkit::programType, "\x01\x02\xDC\x12"},
                                {"notes", "livre1", testkit::textType, testkit::calculatorText("fin")}}));
}

TEST(CalculatorFileTool, WritesOneVariableOfAnyType) {
  TempDir dir;
  // The length is given because the content holds zero bytes: built from the literal alone, the
  // string would end at the first one and be empty.
  dir.write("s.bin", std::string("\0ab\0\x2D", 5));
  // The type after the colon is in hexadecimal, as 0c shows. Without one, as in the group above,
  // the variable is a text.
  ASSERT_EQ(tool(dir, {"--single", "S.89S", "main/titre:0c=s.bin"}).exitStatus, 0);
  const std::string file = readFile(dir.file("S.89S"));
  ByteView bytes(file);
  const CalculatorTable table = readCalculatorTable(bytes);
  ASSERT_EQ(table.content, CalculatorContent::oneOtherVariable);
  EXPECT_EQ(table.variables.at(0).name, "titre");
  EXPECT_EQ(typeName(table.variables.at(0).typeCode), "string");
}

TEST(CalculatorFileTool, FailuresAreReportedAndNoUsableFileIsClaimed) {
  TempDir dir;
  dir.write("t.txt", "x");
  // /dev/full can be opened but refuses the data, so the program has to notice the failed write
  // and not just a failed open.
  EXPECT_EQ(tool(dir, {"--group", "/dev/full", "main/a=t.txt"}).exitStatus, 1);
  EXPECT_EQ(tool(dir, {"/dev/full", "t.txt"}).exitStatus, 1);
  // The first member is readable and the second is not; the message must name the faulty argument,
  // and no group holding just the first may appear.
  const auto missing = tool(dir, {"--group", "G.89G", "main/a=t.txt", "main/b=absent.txt"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("main/b=absent.txt"), std::string::npos);
  EXPECT_FALSE(dir.exists("G.89G"));
  // In turn: no member at all, two members for a file of one variable, a member without a folder,
  // and a type that is not hexadecimal.
  for (const std::vector<std::string>& misused : {std::vector<std::string>{"--group", "G.89G"},
                                                  {"--single", "S.89S", "main/a=t.txt", "main/b=t.txt"},
                                                  {"--group", "G.89G", "noslash=t.txt"},
                                                  {"--group", "G.89G", "main/a:zz=t.txt"}}) {
    const auto result = tool(dir, misused);
    EXPECT_NE(result.exitStatus, 0) << misused.back();
    EXPECT_FALSE(dir.exists("G.89G"));
  }
}

// --help answers on standard output; an output name that starts with "-" (a
// mistyped option) is refused and no file is written, in every form.
TEST(CalculatorFileTool, HelpAndOutputNamesThatLookLikeOptions) {
  TempDir dir;
  dir.write("t.txt", "x");
  for (const char* option : {"--help", "-h"}) {
    const auto help = tool(dir, {option});
    EXPECT_EQ(help.exitStatus, 0) << option;
    EXPECT_TRUE(help.out.starts_with("usage: make-calculator-file OUTPUT.89T [TEXT]\n")) << help.out;
    EXPECT_NE(help.out.find("Example: make-calculator-file BOOK.89T book.txt\n"), std::string::npos);
    EXPECT_EQ(help.err, "");
  }
  // --help counts as a request for help when it stands alone; followed by a text file it is in the
  // place of the output name and is refused as one.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help", "t.txt"},
                                               {"-o", "t.txt"},
                                               {"--group", "-G.89G", "main/a=t.txt"},
                                               {"--single", "--x", "main/a=t.txt"}}) {
    const auto result = tool(dir, args);
    EXPECT_EQ(result.exitStatus, 2) << args[0];
    EXPECT_NE(result.err.find("refusing the output name -"), std::string::npos) << result.err;
  }
  // Counted before the run below, which does create a file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // t.txt alone
  // A name that really starts with a dash can still be written by putting ./ before it.
  EXPECT_EQ(tool(dir, {"./-ok.89T", "t.txt"}).exitStatus, 0);
  EXPECT_TRUE(dir.exists("-ok.89T"));
}

}  // namespace
}  // namespace vel2lis
