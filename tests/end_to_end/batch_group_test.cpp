// vel2lis-batch on calculator group files and on variables that are not
// text, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "calculator_file.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::batch;
using testkit::readFile;
using testkit::TempDir;
using testkit::VariableToWrite;
using testkit::writeFile;

// The type is fixed to text and the strings are taken by value and moved, so a temporary or a
// literal is handed on without a second copy.
VariableToWrite text(std::string folder, std::string name, std::string content) {
  return VariableToWrite{std::move(folder), std::move(name), testkit::textType, std::move(content)};
}

// The converted document less its title line, which names the file.
std::string afterTitle(const std::string& converted) { return converted.substr(converted.find("\r\n") + 2); }

// The order matters: tests pick the program out as kLibrary[2] and expect --list to print the four
// in this sequence. Two folders hold a livre1, so an output path that dropped the folder would
// collide. The program's bytes begin with a zero, so the length 4 is given explicitly; built from
// the literal alone, the string would be empty.
const std::vector<VariableToWrite> kLibrary = {
    text("main", "livre1", " Un #Z livre\r &Cx\r"),
    text("main", "livre2", " Deux\r\f"),
    VariableToWrite{"main", "prog", testkit::programType, std::string("\x00\x01\xE9\x12", 4)},
    text("other", "livre1", " Autre dossier, meme nom\r"),
};

// The group is converted once, then each text variable is written to a file of its own and
// converted alone. The two outputs must agree after the title, so the single-file conversion
// serves as the reference and no expected text is spelled out here.
TEST(BatchGroups, EachTextVariableBecomesTheFileItsOwnFileWouldGive) {
  TempDir dir;
  writeFile(dir.file("LIBRARY.89G"), testkit::groupFile(kLibrary));
  const auto result = batch(dir, {"-v", "LIBRARY.89G"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const auto& variable : kLibrary) {
    // Group LIBRARY.89G, folder main, variable livre1 gives LIBRARY/main/livre1.TXT: the group's
    // name without its extension becomes the top folder.
    const std::filesystem::path output = dir.file("LIBRARY") / variable.folder / (variable.name + ".TXT");
    // A variable that is not a text must leave no output, and it has no single-file result to
    // compare with.
    if (variable.type != testkit::textType) {
      EXPECT_FALSE(std::filesystem::exists(output));
      continue;
    }
    // A fresh folder for each variable, so an ALONE.TXT left by the previous round can never stand
    // in for one that was not written.
    TempDir alone;
    writeFile(alone.file("ALONE.89T"), testkit::singleVariableFile(variable));
    ASSERT_EQ(batch(alone, {"-q", "ALONE.89T"}).exitStatus, 0);
    EXPECT_EQ(afterTitle(readFile(output)), afterTitle(readFile(alone.file("ALONE.TXT")))) << output;
  }
  // The 28 bytes are the B3 byte, the 11 of LIBRARY.89G, the colon, MAIN\LIVRE1 and " - C". The
  // title shows folder and variable in capitals, while the messages checked below keep the stored
  // case.
  EXPECT_EQ(readFile(dir.file("LIBRARY/main/livre1.TXT")).substr(0, 28), "\xB3LIBRARY.89G:MAIN\\LIVRE1 - C");
  EXPECT_NE(result.err.find("LIBRARY.89G:main\\livre1:1: Code de format #Z non-reconnu!\n"), std::string::npos);
  EXPECT_NE(result.err.find("LIBRARY.89G:main\\livre1:2: Code d'alignement"), std::string::npos);
  EXPECT_NE(result.err.find("LIBRARY.89G:main\\prog: skipped: a program, not a text\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("LIBRARY.TXT")));
}

TEST(BatchGroups, OutputDirectoryAndList) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("out"));
  writeFile(dir.file("LIBRARY.89G"), testkit::groupFile(kLibrary));
  ASSERT_EQ(batch(dir, {"-q", "-o", "out", "LIBRARY.89G"}).exitStatus, 0);
  // The group's own folder is kept below -o, so other/livre1 stays apart from main/livre1 there
  // too.
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/LIBRARY/other/livre1.TXT")));
  // Sizes are the data lengths: the length field, the cursor, the text, 00 E0.
  const auto listed = batch(dir, {"--list", "LIBRARY.89G"});
  EXPECT_EQ(listed.exitStatus, 0);
  // livre2 holds 7 bytes of text, and 2 for the length, 2 for the cursor and 2 for 00 E0 make 13.
  // The program has no cursor or text ending added: its 4 bytes and the length field make 6.
  EXPECT_EQ(listed.out,
            "LIBRARY.89G: main\\livre1\ttext\t24\ttext\n"
            "LIBRARY.89G: main\\livre2\ttext\t13\ttext\n"
            "LIBRARY.89G: main\\prog\tprogram\t6\tskipped\n"
            "LIBRARY.89G: other\\livre1\ttext\t31\ttext\n");
  // The two entries are the folder out and LIBRARY.89G itself. The iterator does not descend, so
  // what the conversion above wrote inside out is not counted.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "--list writes nothing";
}

TEST(BatchGroups, FilesWithNoTextAndGroupsOnStandardInputAreRefused) {
  TempDir dir;
  // The explicit lengths, 5 here and 4 below, keep the zero bytes inside the data; without them
  // each string would end at its first byte.
  writeFile(dir.file("S.89S"), testkit::singleVariableFile(VariableToWrite{"main", "str", testkit::stringType,
                                                                           std::string("\x00hi\x00\x2D", 5)}));
  writeFile(dir.file("NOTEXT.89G"),
            testkit::groupFile(
                {kLibrary[2], VariableToWrite{"main", "s", testkit::stringType, std::string("\x00x\x00\x2D", 4)}}));
  // Both files go into one run to show that the first refusal does not stop the second. The
  // message also changes from singular to plural with the count.
  const auto result = batch(dir, {"-q", "S.89S", "NOTEXT.89G"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "S.89S: error: holds no text variable (1 variable of another type)\n"
            "NOTEXT.89G: error: holds no text variable (2 variables of other types)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("S.TXT")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("NOTEXT.TXT")));
  // A group gives one output per text variable, which a single standard output cannot hold. This
  // ends with status 2, as usage errors do, and not with the 1 of a document that fails, and no
  // byte may reach standard output.
  const auto piped = batch(dir, {"-q", "-"}, testkit::groupFile(kLibrary));
  EXPECT_EQ(piped.exitStatus, 2);
  EXPECT_EQ(piped.out, "");
  EXPECT_NE(piped.err.find("standard input holds a group"), std::string::npos) << piped.err;
}

// A single variable whose type code no calculator uses (0x1A where the
// text code 0x0B belongs) is read as a text, with one warning; a code
// that names another kind of variable is still refused.
TEST(BatchGroups, AVariableOfAnUnknownTypeConvertsAsTextAndIsToldOnce) {
  TempDir dir;
  std::string file = testkit::singleVariableFile(text("main", "livre", " Un #Z\r deux #Z\r trois\r"));
  writeFile(dir.file("TEXT.89T"), file);
  // The three files are the same bytes except for the type code at index 72, changed in place
  // between writes. Nothing else in the file is recomputed, so any difference in the results comes
  // from that code alone.
  file[60 + 12] = 0x1A;
  writeFile(dir.file("ODD.89T"), file);
  file[60 + 12] = static_cast<char>(testkit::stringType);
  writeFile(dir.file("STR.89T"), file);
  // From here on this result hides the helper text() within the test, so variables have to be
  // built above this line.
  const auto text = batch(dir, {"TEXT.89T"});
  const auto odd = batch(dir, {"ODD.89T"});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_EQ(odd.exitStatus, 0) << odd.err;
  EXPECT_EQ(afterTitle(readFile(dir.file("ODD.TXT"))), afterTitle(readFile(dir.file("TEXT.TXT"))));
  const std::string warning = "ODD.89T: warning: unknown variable type 0x1A; read as text\n";
  EXPECT_NE(odd.err.find(warning), std::string::npos) << odd.err;
  // The warning itself contains "unknown", so the search starts just past its end. The document
  // has two unrecognised #Z codes, whose messages must not bring the warning back.
  EXPECT_EQ(odd.err.find("unknown", odd.err.find(warning) + warning.size()), std::string::npos) << "told once:\n"
                                                                                                << odd.err;
  EXPECT_EQ(text.err.find("unknown"), std::string::npos) << text.err;
  const auto refused = batch(dir, {"-q", "STR.89T"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, "STR.89T: error: holds no text variable (1 variable of another type)\n");
  const auto listed = batch(dir, {"--list", "ODD.89T", "TEXT.89T"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  // An unknown code is listed by its number but still ends in "text", the same plan as the proper
  // file. Both sizes are 29: 7, 9 and 7 bytes of lines, plus the 6 that surround a text.
  EXPECT_EQ(listed.out, "ODD.89T: main\\livre\ttype 0x1A\t29\ttext\nTEXT.89T: main\\livre\ttext\t29\ttext\n");
}

TEST(BatchGroups, NamesThatAreOneFileCollideAndAnInconsistentVariableIsAnError) {
  TempDir dir;
  // The names differ only in case, which makes them one file on a file system that ignores case.
  // Neither of the two wins: both are errors and abc.TXT is not written, while fine converts.
  writeFile(dir.file("CASE.89G"), testkit::groupFile({text("main", "abc", " one\r"), text("main", "ABC", " two\r"),
                                                      text("main", "fine", " three\r")}));
  const auto result = batch(dir, {"-q", "CASE.89G"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("CASE.89G:main\\abc: error: the output ./CASE/main/abc.TXT would also be written from"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("CASE.89G:main\\ABC: error:"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("CASE/main/fine.TXT")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("CASE/main/abc.TXT")));

  // A wrong checksum spoils one variable; the others convert.
  std::string spoiled = testkit::groupFile({text("main", "good", " fine\r"), text("main", "bad", " spoiled\r")});
  // The file's last byte belongs to the last variable, bad, so good stays intact. XOR with a
  // nonzero value changes the byte whatever it held, which a fixed replacement could not promise.
  spoiled[spoiled.size() - 1] = static_cast<char>(spoiled[spoiled.size() - 1] ^ 0x55);
  writeFile(dir.file("SPOILED.89G"), spoiled);
  const auto one = batch(dir, {"-q", "SPOILED.89G"});
  EXPECT_EQ(one.exitStatus, 1);
  EXPECT_NE(one.err.find("SPOILED.89G:main\\bad: error: inconsistent variable: "), std::string::npos) << one.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("SPOILED/main/good.TXT")));
}

// --list says what a conversion of the same files would do: the same
// refusals in the same words, the same exit status, and a line of four
// fields for every document, a group's or a file's alone.
TEST(BatchGroups, ListRunsThePlanOfAConversion) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
  };
  // In E.89T the literal is split after \x1a because the following c, d, e and f are hexadecimal
  // digits and would be read as part of the escape.
  const std::vector<Case> cases = {
      {"two main\\abc",
       {{"TWICE.89G", testkit::groupFile({text("main", "abc", " one\r"), text("main", "abc", " two\r")})}}},
      {"abc and ABC",
       {{"CASE.89G", testkit::groupFile({text("main", "abc", " one\r"), text("main", "ABC", " two\r"),
                                         text("main", "fine", " three\r")})}}},
      {"no text variable", {{"NOTEXT.89G", testkit::groupFile({kLibrary[2], kLibrary[2]})}}},
      {"a missing file", {{"B.89T", " Une ligne\r\n"}}},
      {"bare text and a group", {{"B.89T", " Une ligne\r\n"}, {"LIBRARY.89G", testkit::groupFile(kLibrary)}}},
      {"a header cut short", {{"U.89T", "**TI89**abc"}, {"U2.89T", "**TI92P*" + std::string(81, '\0')}}},
      {"a document of 3 bytes",
       {{"S.89T", "abc"},
        {"E.89T",
         "ab\x1a"
         "cdefghijk"},
        {"EMPTY.89T", ""}}},
      {"a tab in a name",
       {{"TAB.89G", testkit::groupFile({text("main", "a\tb", " one\r"), text("main", "fine", " two\r")})},
        {"ONE.89T", testkit::singleVariableFile(text("main", "c\td", " three\r"))}}},
  };
  for (const Case& c : cases) {
    // Two folders with equal contents: the conversion writes outputs, which would otherwise be
    // there for the listing to meet and would spoil the count of entries at the end.
    TempDir listing;
    TempDir converting;
    std::vector<std::string> arguments = {"-q"};
    for (const auto& [name, contents] : c.files) {
      writeFile(listing.file(name), contents);
      writeFile(converting.file(name), contents);
      arguments.push_back(name);
    }
    // The name is added to the arguments only and no such file is made, so c.files.size() remains
    // the number of files on disk.
    if (std::string(c.what) == "a missing file") arguments.push_back("MISSING.89T");
    const auto converted = batch(converting, arguments);
    arguments.insert(arguments.begin(), "--list");
    const auto listed = batch(listing, arguments);
    EXPECT_EQ(listed.exitStatus, converted.exitStatus) << c.what << "\n" << listed.out << converted.err;
    std::size_t errors = 0;
    // The loop condition also finds the end of the line. Text after the last newline would not be
    // looked at.
    for (std::size_t start = 0, end; (end = listed.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = listed.out.substr(start, end - start);
      // An assertion that ends the test, since the slicing below relies on the tabs being there.
      ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << c.what << ": " << line;
      const std::size_t colon = line.find(": ");
      const std::string variable = line.substr(colon + 2, line.find('\t') - colon - 2);
      const std::string what = line.substr(line.rfind('\t') + 1);
      EXPECT_NE(what, "converted") << line;
      if (!what.starts_with("error: ")) continue;
      ++errors;
      // Rebuilds the conversion's message from the listed fields. "TWICE.89G: main\abc" with its
      // last field "error: ..." becomes "TWICE.89G:main\abc: error: ...". A variable shown as "-"
      // means the message names the file alone.
      const std::string told = line.substr(0, colon) + (variable == "-" ? "" : ":" + variable) + ": " + what + "\n";
      EXPECT_NE(converted.err.find(told), std::string::npos) << c.what << ": " << told << "not in\n" << converted.err;
    }
    // The search above shows that each listed error is told by the conversion; equal counts show
    // that the conversion tells no others. They also catch a message listed twice but told once,
    // as could happen with two variables both named main\abc.
    EXPECT_EQ(errors, static_cast<std::size_t>(std::count(converted.err.begin(), converted.err.end(), '\n')))
        << c.what << "\n"
        << listed.out << converted.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(listing.path()), {}),
              static_cast<std::ptrdiff_t>(c.files.size()))
        << "--list writes nothing";
  }
}

// A tab or another control byte in a stored name is shown as \xNN, as
// messages show it: the four fields stay four, whatever the names hold.
TEST(BatchGroups, ListShowsControlBytesOfNamesAsMessagesDo) {
  TempDir dir;
  // The tab in the group's variable is an error because that name would become a file name. The
  // single variable in ONE.89T holds control bytes too, yet is listed as a text: its output is
  // named after the file. The one error is enough for status 1.
  writeFile(dir.file("TAB.89G"), testkit::groupFile({text("main", "a\tb", " one\r"), text("main", "fine", " two\r")}));
  writeFile(dir.file("ONE.89T"), testkit::singleVariableFile(text("ma\x1bin", "c\td", " three\r")));
  const auto listed = batch(dir, {"--list", "TAB.89G", "ONE.89T"});
  EXPECT_EQ(listed.exitStatus, 1);
  EXPECT_EQ(listed.out,
            "TAB.89G: main\\a\\x09b\ttext\t11\terror: inconsistent variable: name holds a byte not allowed in a "
            "file name\n"
            "TAB.89G: main\\fine\ttext\t11\ttext\n"
            "ONE.89T: ma\\x1bin\\c\\x09d\ttext\t13\ttext\n");
  const auto converted = batch(dir, {"-q", "TAB.89G"});
  EXPECT_NE(converted.err.find("TAB.89G:main\\a\\x09b: error: inconsistent variable"), std::string::npos)
      << converted.err;
}

}  // namespace
}  // namespace vel2lis
