// A group's text variables, each converted on its own: the bytes, the log
// and the messages are those of the single-variable file of the same text;
// and the interactive program's refusal of groups and other types.
#include <gtest/gtest.h>

#include "printers.hpp"

#include <filesystem>
#include <random>

#include "calculator_file.hpp"
#include "batch/batch_conversion.hpp"
#include "convert/messages.hpp"
#include "driver_harness.hpp"
#include "input/calculator_table.hpp"
#include "input/input_reader.hpp"
#include "memory_files.hpp"
#include "base/failure.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using testkit::TempDir;
using testkit::VariableToWrite;

// Shares its name with the namespace of the messages. text::errorMessage still finds the
// namespace, because the lookup of a name before :: passes over functions.
VariableToWrite text(std::string folder, std::string name, std::string content) {
  return {std::move(folder), std::move(name), testkit::textType, std::move(content), 0, 0};
}

// Texts whose ends and checksums meet every rule of the line reader: a last
// CR, CR LF, a 0x1A, zero bytes, an empty text, codes that are logged, and
// checksums holding 0x00, 0x0A, 0x0D and 0x1A; names repeat across folders.
std::vector<VariableToWrite> awkwardGroup() {
  // The order counts: other tests take variables[0] as a good text and variables[1] as the
  // program.
  std::vector<VariableToWrite> items = {
      text("main", "livre1", testkit::calculatorText("Bonjour\n&CTitre\n#Zfin")),
      {"main", "prog", testkit::programType, "\x00\x01\xE5\x00\x00\x00\xDC\x12"s, 0, 0},
      text("main", "vide", ""),
      text("main", "crfin", " ligne\r"),
      text("main", "crlf", " ligne\r\n"),
      text("notes", "livre1", " avant\x1A apr\x8As\r fin"),
      text("notes", "zeros", " a\0b\r\0\0\r c"s),
      {"notes", "titre", testkit::stringType,
       "\x00"
       "Bonjour\x00\x2D"s,
       0, 0},
      text("notes", "lf", " a\n\rb\n"),
  };
  // Eight more texts, one for each awkward byte in the low and in the high half of the checksum. A
  // sum of 0x1A0D, for example, would serve "hi" for 0x1A and "lo" for 0x0D.
  for (const int byte : {0x00, 0x0A, 0x0D, 0x1A}) {
    for (const bool high : {false, true}) {
      VariableToWrite item = text(high ? "hi" : "lo", "c" + std::to_string(byte), " $#P");
      for (;;) {
        const std::uint16_t sum = testkit::checksumOf(testkit::variableData(item));
        if ((high ? sum >> 8 : sum & 0xFF) == byte) break;
        // The content grows until the wanted half matches. Adding 0xFF moves a sum of bytes by
        // almost 256, so the high half climbs about one step per character, where 'a' would need
        // several.
        item.content += high ? '\xFF' : 'a';
      }
      items.push_back(item);
    }
  }
  return items;
}

// A single text variable whose entry gives a type code no calculator uses.
std::string withUnknownType(std::string file) {
  // The table's first entry starts at byte 60 and its type code is 12 bytes in, at byte 72. The
  // data and its checksum are left alone, so the type is the one thing that differs from the file
  // given.
  file[60 + 12] = 0x1A;
  return file;
}

// Gathers all a conversion gives, in strings that two runs can be compared by.
struct Converted final : DocumentReport {
  BatchResult result;
  std::string output;
  std::string messages;
  std::string log;
  void message(std::string_view line) override { messages += line; }
  void logRecords(std::string_view bytes) override { log += bytes; }
};

// The result is made on the heap before the conversion starts, since the output file and the
// report are both handed references into it. Returning the pointer leaves those strings where they
// are.
std::unique_ptr<Converted> convert(const TempDir& dir, std::string_view file,
                                   const std::optional<CalculatorVariable>& variable) {
  PlainFileSystem files;
  testkit::FixedClock clock{testkit::kTestTime};
  testkit::ScriptedInterrupts interrupts;
  auto converted = std::make_unique<Converted>();
  // Every document goes by the name LIB.89G, whatever file it is read from. The messages of a
  // single-variable file and of a group's variable can then be compared byte for byte; with the
  // real names they would differ at their start.
  BatchDocument document{dir.file(file).string(), "LIB.89G", "LIB.89G", variable};
  converted->result = convertForBatch(files, document, std::make_unique<StringOutputFile>(converted->output), clock,
                                      interrupts, BatchSettings{}, *converted);
  return converted;
}

// The first count text variables of the awkward group, in one folder: with
// 9 or 12 of them the entry count is 0x0A or 0x0D.
std::vector<VariableToWrite> oneFolderOf(std::size_t count) {
  // The folder has an entry of its own in the table, so 9 texts make 10 entries (0x0A) and 12 make
  // 13 (0x0D). These are line end bytes that must not be taken for text. The names t0, t1 and so
  // on keep the texts apart once they share a folder.
  std::vector<VariableToWrite> items;
  for (const VariableToWrite& item : awkwardGroup()) {
    if (item.type == testkit::textType && items.size() < count) {
      items.push_back(text("main", "t" + std::to_string(items.size()), item.content));
    }
  }
  return items;
}

// Converts each text twice, once alone in a file and once chosen from the group, and expects no
// difference but in the bytes read. The items of other types stay in the group, so that the texts
// after them have to be found past their blocks.
void expectEachTextConvertsAsAlone(const std::vector<VariableToWrite>& items) {
  TempDir dir;
  dir.write("lib.89g", testkit::groupFile(items));
  const std::string group = dir.read("lib.89g");
  ByteView view(group);
  const CalculatorTable table = readCalculatorTable(view);
  ASSERT_EQ(table.content, CalculatorContent::group) << table.notATableBecause;
  // Folders are not listed among the variables, so variables[i] is items[i]; the loop pairs them
  // by index and relies on this.
  ASSERT_EQ(table.variables.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].type != testkit::textType) continue;
    SCOPED_TRACE(items[i].folder + "\\" + items[i].name);
    dir.write("single.89t", testkit::calculatorFile(items[i].content));
    const auto alone = convert(dir, "single.89t", std::nullopt);
    const auto fromGroup = convert(dir, "lib.89g", table.variables[i]);
    EXPECT_EQ(fromGroup->result.converted, alone->result.converted);
    EXPECT_EQ(fromGroup->output, alone->output);
    EXPECT_EQ(fromGroup->log, alone->log);
    EXPECT_EQ(fromGroup->messages, alone->messages);
    EXPECT_EQ(fromGroup->result.bytesOut, alone->result.bytesOut);
    // Of a group, the variable's own block is all that counts as read, not the whole file, so this
    // is checked against the table and not against the run on the single file.
    EXPECT_EQ(fromGroup->result.bytesIn, table.variables[i].blockEnd - table.variables[i].blockOffset);
    // Two empty outputs would be equal as well. Even the empty text "vide" must give more than 30
    // bytes.
    EXPECT_GT(fromGroup->output.size(), 30u);
  }
}

TEST(GroupVariable, ConvertsToTheBytesOfItsSingleVariableFile) {
  expectEachTextConvertsAsAlone(awkwardGroup());
  expectEachTextConvertsAsAlone(oneFolderOf(9));
  expectEachTextConvertsAsAlone(oneFolderOf(12));
  // The awkward group must hold at least 12 texts, or oneFolderOf returns fewer without a word and
  // the count of 0x0D is no longer tested.
  EXPECT_EQ(oneFolderOf(12).size(), 12u);
}

TEST(GroupVariable, ReadsTheSameLinesWhateverTheReadsAndBuffer) {
  const std::vector<VariableToWrite> items = awkwardGroup();
  testkit::MemoryFileSystem files;
  files.files["LIB.89G"] = testkit::groupFile(items);
  ByteView view(files.files["LIB.89G"]);
  const CalculatorTable table = readCalculatorTable(view);
  // Reads one variable to its end with a fresh reader. The variable is chosen after the file is
  // opened and before the header is skipped.
  const auto linesOf = [&](const CalculatorVariable& variable, std::size_t bufferSize) {
    InputReader reader(bufferSize);
    reader.openInput(files, "LIB.89G");
    reader.chooseVariable(variable);
    reader.skipCalculatorHeader();
    std::vector<std::string> lines;
    std::string_view line;
    std::int32_t position = 0;
    while (!reader.atEndOfInput()) {
      reader.nextInputLine(line, position);
      // The line is a view, so it is copied: the list outlives the reader.
      lines.emplace_back(line);
    }
    return lines;
  };
  for (const CalculatorVariable& variable : table.variables) {
    if (!variable.isText()) continue;
    // Clears the short reads the variable before left set, so that the lines compared against come
    // from plain reads into a large buffer.
    files.readChunks = {};
    const std::vector<std::string> whole = linesOf(variable, 64 * 1024);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      // With a buffer of chunk + 1, that is 2, 3 or 6 bytes, a CR and its LF, or the text's end
      // and the checksum, fall into different fills of the buffer.
      files.readChunks = {chunk, 3};
      EXPECT_EQ(linesOf(variable, chunk + 1), whole) << variable.folder << "\\" << variable.name << " " << chunk;
    }
  }
}

TEST(GroupVariable, OnlyConsistentTextVariablesCanBeChosen) {
  std::string file = testkit::groupFile(awkwardGroup());
  ByteView view(file);
  CalculatorTable table = readCalculatorTable(view);
  testkit::MemoryFileSystem files;
  files.files["LIB.89G"] = file;
  InputReader reader;
  reader.openInput(files, "LIB.89G");
  // Gives the detail of the refusal, or an empty string when the variable is accepted. All calls
  // share one reader, so the last check also shows that two refusals do not keep it from taking a
  // good variable.
  const auto failureOf = [&](const CalculatorVariable& variable) {
    try {
      reader.chooseVariable(variable);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::invalidArgument);
      return std::string(failure.detail());
    }
    return std::string();
  };
  EXPECT_EQ(failureOf(table.variables[1]), "calculator variable is not text");
  // A copy is spoiled, not the file: the reader must go by what the table says of the variable,
  // and pass its problem on as the failure's detail.
  CalculatorVariable spoiled = table.variables[0];
  spoiled.blockConsistent = false;
  spoiled.problem = "checksum does not match the data";
  EXPECT_EQ(failureOf(spoiled), "checksum does not match the data");
  EXPECT_EQ(failureOf(table.variables[0]), "");
}

TEST(GroupVariable, ReopeningTheReaderForgetsTheChosenVariable) {
  testkit::MemoryFileSystem files;
  files.files["LIB.89G"] = testkit::groupFile({text("main", "a", " un"), text("main", "b", " deux")});
  files.files["ONE.89T"] = testkit::calculatorFile(" seul");
  ByteView view(files.files["LIB.89G"]);
  const CalculatorTable table = readCalculatorTable(view);
  InputReader reader;
  reader.openInput(files, "LIB.89G");
  // The second variable is chosen because its block lies further into the group. A reader that
  // kept this choice would look for " seul" at the wrong place.
  reader.chooseVariable(table.variables[1]);
  reader.close();
  reader.openInput(files, "ONE.89T");
  reader.skipCalculatorHeader();
  std::string_view line;
  std::int32_t position = 0;
  reader.nextInputLine(line, position);
  EXPECT_EQ(line, " seul");
  // With no variable chosen the length is that of the whole file, header and checksum included; a
  // choice left over would give a block's length.
  EXPECT_EQ(reader.inputLength(), static_cast<std::int64_t>(files.files["ONE.89T"].size()));
}

TEST(GroupVariable, AGroupConvertedWholeIsAnErrorSayingWhatItIs) {
  TempDir dir;
  dir.write("lib.89g", testkit::groupFile({text("main", "a", " un"), text("notes", "a", " deux")}));
  dir.write("s.89s", testkit::singleVariableFile({"main", "s", testkit::stringType, "\0ab\0\x2D"s, 0, 0}));
  const auto group = convert(dir, "lib.89g", std::nullopt);
  EXPECT_FALSE(group->result.converted);
  EXPECT_EQ(group->messages, "LIB.89G: error: a group of calculator variables, not one text variable\n");
  // Not even a title line may be written: the refusal comes before any output.
  EXPECT_EQ(group->output, "");
  const auto string = convert(dir, "s.89s", std::nullopt);
  EXPECT_FALSE(string->result.converted);
  EXPECT_EQ(string->messages, "LIB.89G: error: calculator variable is not text\n");
}

// A type code no calculator uses is read as the text it most likely is:
// the same bytes as with the text code, and one warning more.
TEST(GroupVariable, ASingleVariableOfAnUnknownTypeConvertsAsTextWithOneWarning) {
  TempDir dir;
  // The text holds codes that give messages of their own, so the comparison below also shows that
  // the added warning comes after them and replaces none.
  const std::string file = testkit::calculatorFile(" Un #Z\r &Cx\r deux #Z\r");
  dir.write("text.89t", file);
  dir.write("odd.89t", withUnknownType(file));
  const auto asText = convert(dir, "text.89t", std::nullopt);
  const auto odd = convert(dir, "odd.89t", std::nullopt);
  ASSERT_TRUE(asText->result.converted) << asText->messages;
  EXPECT_TRUE(odd->result.converted) << odd->messages;
  EXPECT_EQ(odd->output, asText->output);
  EXPECT_EQ(odd->log, asText->log);
  EXPECT_NE(asText->messages.find("#Z"), std::string::npos);
  EXPECT_EQ(asText->messages.find("unknown"), std::string::npos);
  EXPECT_EQ(odd->messages, asText->messages + "LIB.89G: warning: unknown variable type 0x1A; read as text\n");
  // A code that names another kind is still refused.
  std::string program = file;
  program[60 + 12] = static_cast<char>(testkit::programType);
  dir.write("prog.89t", program);
  const auto refused = convert(dir, "prog.89t", std::nullopt);
  EXPECT_FALSE(refused->result.converted);
  EXPECT_EQ(refused->messages, "LIB.89G: error: calculator variable is not text\n");
}

// What the header step does with each kind of calculator file.
struct HeaderCase {
  // Also the name of the generated test, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string file;
  bool refused;
};

std::string spoiledSizeField(std::string file) {
  // Three entries, one folder and two variables, of 16 bytes each end at byte 108, where the size
  // field starts. Once it is wrong the file is no longer taken for a group, and is read as text
  // instead of being refused.
  file[60 + 16 * 3]++;  // the size field of a group of E = 3
  return file;
}

const HeaderCase kHeaderCases[] = {
    {"group", testkit::groupFile({text("main", "a", " un"), text("main", "b", " deux")}), true},
    {"group_of_one_text", testkit::groupFile({text("main", "a", " un")}), true},
    {"string", testkit::singleVariableFile({"main", "s", testkit::stringType, "\0ab\0\x2D"s, 0, 0}), true},
    {"program",
     testkit::singleVariableFile({"main", "p", testkit::programType, "\x01\x02\xDC\x12"s, 0, 0},
                                 testkit::ti92PlusSignature),
     true},
    {"single_text", testkit::calculatorFile(" un\r deux"), false},
    {"single_of_a_type_no_calculator_uses", withUnknownType(testkit::calculatorFile(" un\r deux")), false},
    {"group_with_a_wrong_size_field",
     spoiledSizeField(testkit::groupFile({text("main", "a", " un"), text("main", "b", " deux")})), false},
};

// Without this a failing test would print the case's raw bytes, the binary file among them.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class HeaderStepOnTables : public ::testing::TestWithParam<HeaderCase> {};

// A failure after some lines keeps those lines, so two readings can be compared up to the point
// where both stop.
struct Reading {
  std::vector<std::string> lines;
  std::optional<FailureKind> failure;
  bool refused = false;  // the header step refused the file
};

// The file is written in lower case and opened in upper case, which relies on DiskFileSystem
// finding a name whatever its case. Each call overwrites the same file, so one directory serves
// many readings.
Reading readAfterHeader(const TempDir& dir, std::string_view bytes) {
  dir.write("doc.89t", bytes);
  DiskFileSystem files(dir.path().string());
  InputReader reader;
  reader.openInput(files, "DOC.89T");
  Reading reading;
  // The header step has a try of its own: an invalidArgument counts as a refusal here, but not
  // when it comes from reading the lines.
  try {
    reader.skipCalculatorHeader();
  } catch (const Failure& caught) {
    reading.failure = caught.kind();
    reading.refused = caught.kind() == FailureKind::invalidArgument;
    return reading;
  }
  try {
    std::string_view line;
    std::int32_t position = 0;
    while (!reader.atEndOfInput()) {
      reader.nextInputLine(line, position);
      reading.lines.emplace_back(line);
    }
  } catch (const Failure& caught) {
    reading.failure = caught.kind();
  }
  return reading;
}

TEST_P(HeaderStepOnTables, RefusesGroupsAndOtherTypesOnly) {
  TempDir dir;
  const Reading reading = readAfterHeader(dir, GetParam().file);
  EXPECT_EQ(reading.refused, GetParam().refused);
  if (GetParam().refused) return;
  // The same lines as with a header of filler bytes: the text after the
  // 90-byte header, as such files have always been read.
  std::string filled = GetParam().file;
  // Bytes 8 to 89 are overwritten: the signature before them stays, so the file still passes for a
  // calculator file, but no table can be read from it.
  filled.replace(8, 82, 82, 'h');
  EXPECT_EQ(reading.failure, std::nullopt);
  EXPECT_EQ(reading.lines, readAfterHeader(dir, filled).lines);
  EXPECT_FALSE(reading.lines.empty());
}

// Filler bytes in place of the header's fields: what the header step made
// of every calculator file before it read tables.
std::string withFillerHeader(std::string file) {
  // A file cut off inside its header keeps its length: one of 50 bytes gets 42 filler bytes. The
  // file must hold the 8 signature bytes, as size() - 8 is unsigned and would wrap.
  const std::size_t fields = std::min<std::size_t>(82, file.size() - 8);
  file.replace(8, fields, fields, 'h');
  return file;
}

// Counts the calculator files (those the table could change) and those refused.
void expectReadAsBefore(const TempDir& dir, const std::string& file, std::size_t& calculator, std::size_t& refused) {
  if (!InputReader::isCalculatorSignature(std::string_view(file).substr(0, 8))) return;
  ++calculator;
  const Reading reading = readAfterHeader(dir, file);
  if (reading.refused) {
    ++refused;
    ByteView view(file);
    // A refusal is accepted where the table reader itself finds a group or another type; any other
    // file must read as it does with filler.
    const CalculatorContent content = readCalculatorTable(view).content;
    EXPECT_TRUE(content == CalculatorContent::group || content == CalculatorContent::oneOtherVariable);
    return;
  }
  const Reading before = readAfterHeader(dir, withFillerHeader(file));
  EXPECT_EQ(reading.lines, before.lines);
  EXPECT_EQ(reading.failure, before.failure);
}

TEST(HeaderStep, FuzzCorpusAndRandomHeadersReadAsBefore) {
  TempDir dir;
  std::size_t calculator = 0;
  std::size_t refused = 0;
  for (const char* corpus : {"convert", "reader"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VEL2LIS_FUZZ_CORPUS) / corpus)) {
      std::string bytes = testkit::readFile(entry.path());
      if (std::string_view(corpus) == "reader" && !bytes.empty()) bytes.erase(0, 1);  // the split pattern
      expectReadAsBefore(dir, bytes, calculator, refused);
    }
  }
  // The seed is fixed, so that a failure comes back on the next run.
  std::mt19937 random(15);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 300; ++round) {
    std::string file = round % 2 ? "**TI89**" : "**TI92P*";
    if (round % 3 == 0) file += "\x01\x00"s;
    while (file.size() < 80 + static_cast<std::size_t>(round % 60)) file += static_cast<char>(byte(random));
    // The lengths run from 80 to 139 bytes, so some files end inside the 90-byte header and others
    // hold text after it.
    expectReadAsBefore(dir, file, calculator, refused);
  }
  // The 300 random files all carry a signature and are counted, so a higher count needs at least
  // one from the corpus.
  EXPECT_GT(calculator, 300u);  // the corpus holds calculator files too
  // Adding a consistent group or another type to the corpus makes this count rise.
  EXPECT_EQ(refused, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, HeaderStepOnTables, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(InteractiveProgram, GroupsAndOtherTypesAreTheFixedErrorAndNothingIsWritten) {
  const std::pair<const char*, std::string> refused[] = {
      {"LIB.89G", testkit::groupFile({text("main", "a", " un"), text("notes", "a", " deux")})},
      {"S.89S", testkit::singleVariableFile({"main", "s", testkit::stringType, "\0ab\0\x2D"s, 0, 0})},
      {"P.9XP", testkit::singleVariableFile({"main", "p", testkit::programType, "\x01\xDC\x12"s, 0, 0})},
  };
  for (const auto& [name, bytes] : refused) {
    testkit::ProgramRun run;
    run.write(name, bytes);
    // The refusal is not a failed run: with "n" given as the answer, the program still ends with
    // status 0.
    EXPECT_EQ(run.run(name, "n"), 0);
    const std::vector<std::string> lines = run.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], text::errorMessage) << name;
    EXPECT_EQ(lines.back(), text::errorQuestion) << name;
    // The last four characters give way to ".TXT": "LIB.89G" becomes "LIB.TXT".
    const std::string output = std::string(name).substr(0, std::string_view(name).size() - 4) + ".TXT";
    EXPECT_EQ(run.read(output), "") << name;
    EXPECT_EQ(run.read("LOG.TXT"), "") << name;
  }
}

// The interactive program reads such a file as the text it holds, with the
// same screen, output and log as for the text code: it says nothing more.
TEST(InteractiveProgram, AVariableOfAnUnknownTypeConvertsAsText) {
  const std::string file = testkit::calculatorFile(" Un #Z\r &Cx\r deux\r");
  testkit::ProgramRun text;
  text.write("BOOK.89T", file);
  testkit::ProgramRun odd;
  odd.write("BOOK.89T", withUnknownType(file));
  ASSERT_EQ(text.run("BOOK.89T", "x"), 0);
  EXPECT_EQ(odd.run("BOOK.89T", "x"), 0);
  EXPECT_EQ(odd.read("BOOK.TXT"), text.read("BOOK.TXT"));
  EXPECT_EQ(odd.read("LOG.TXT"), text.read("LOG.TXT"));
  // The whole screen is compared, so the warning the batch program adds for such a file must not
  // show here.
  EXPECT_EQ(odd.all(), text.all());
  EXPECT_GT(odd.read("BOOK.TXT").size(), 30u);
}

}  // namespace
}  // namespace vel2lis
