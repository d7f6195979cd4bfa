// What a calculator file holds, read from its entry table: every rule that
// makes a header a table, every inconsistency of an entry or a block, and
// the listing line of a variable.
#include <gtest/gtest.h>

#include "printers.hpp"

#include <functional>
#include <random>

#include "calculator_file.hpp"
#include "input/calculator_table.hpp"
#include "memory_files.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using testkit::VariableToWrite;

// Two folders, names repeating across them, a program and a string among
// the texts: E = 6, the table ends at 162, the blocks follow.
const std::vector<VariableToWrite> kLibrary = {
    {"main", "livre1", testkit::textType, " Premier\r livre", 0, 0},
    {"main", "prog", testkit::programType, "\x00\x01\xE5\x00\x00\x00\xDC\x12"s, 0, 0},
    {"notes", "livre1", testkit::textType, " Autre\r\r texte\r", 0, 1},
    {"notes", "titre", testkit::stringType,
     "\x00"
     "Bonjour\x00\x2D"s,
     0, 0},
};
// Sixty fixed bytes come first, with the entry count in the last two, at 58. Then come 16 bytes
// per entry, a 4-byte size field and A5 5A, so the size field sits at kTableEnd - 6 = 156. The
// four blocks start at 162, 189, 205 and 232, and the file ends at 250.
constexpr std::size_t kTableEnd = 60 + 16 * 6 + 6;

// Built afresh on each call, so a test may spoil its copy without touching another test's file.
std::string library() { return testkit::groupFile(kLibrary); }

// Several tests pass a temporary string and go on using the table after it is gone, so a
// CalculatorTable must not point into the bytes it was read from.
CalculatorTable tableOf(std::string_view bytes, BlockCheck check = BlockCheck::withChecksums) {
  ByteView view(bytes);
  return readCalculatorTable(view, check);
}

// Counts table entries, folder entries included, which is not the index in table.variables. In
// kLibrary entry 0 is the folder main and entry 3 the folder notes, so variables 0, 1, 2 and 3 are
// entries 1, 2, 4 and 5. Inside an entry the block offset is at +0, the name at +4 (8 bytes), the
// type code at +12 and a folder's count at +14.
std::size_t entryAt(std::size_t index) { return 60 + 16 * index; }

// Writes the low byte first and overwrites in place, so the file keeps its size: 163 in 4 bytes
// becomes A3 00 00 00. The field must already lie inside the string, as nothing here extends it.
void putLittle(std::string& file, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// Reads back what putLittle writes, from the highest byte down. The cast to unsigned char matters:
// the first block's offset, 162, is stored as A2, and where char is signed that byte would be
// negative and fill the upper bits of the value.
std::uint32_t blockOffsetOf(const std::string& file, std::size_t entry) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(file[entryAt(entry) + static_cast<std::size_t>(i)]);
  return value;
}

TEST(CalculatorTable, GroupListsEveryVariableWithItsFolderTypeAndText) {
  const std::string file = library();
  const CalculatorTable table = tableOf(file);
  ASSERT_EQ(table.content, CalculatorContent::group);
  EXPECT_EQ(table.defaultFolder, "main");
  ASSERT_EQ(table.variables.size(), 4u);
  // Each block must start where the one before it ended. For the first text: 15 characters plus
  // the length field, the cursor and the closing 00 E0 (2 bytes each) make 21 bytes of data; with
  // 4 leading zeros and a 2-byte checksum the block runs from 162 to 189.
  std::int64_t expectedOffset = kTableEnd;
  for (std::size_t i = 0; i < kLibrary.size(); ++i) {
    const CalculatorVariable& got = table.variables[i];
    const VariableToWrite& item = kLibrary[i];
    SCOPED_TRACE(item.folder + "\\" + item.name);
    EXPECT_EQ(got.folder, item.folder);
    EXPECT_EQ(got.name, item.name);
    EXPECT_EQ(got.typeCode, item.type);
    EXPECT_EQ(got.attribute, item.attribute);
    EXPECT_TRUE(got.consistent()) << got.problem;
    EXPECT_EQ(got.problem, nullptr);
    const auto dataLength = static_cast<std::int64_t>(testkit::variableData(item).size());
    EXPECT_EQ(got.blockOffset, expectedOffset);
    EXPECT_EQ(got.dataLength, dataLength);
    EXPECT_EQ(got.blockEnd, expectedOffset + 4 + dataLength + 2);
    if (item.type == testkit::textType) {
      // Four zero bytes, the 2-byte length field and the 2-byte cursor come before the text.
      EXPECT_EQ(got.textStart, got.blockOffset + 8);
      EXPECT_EQ(file.substr(static_cast<std::size_t>(got.textStart), static_cast<std::size_t>(got.textLength)),
                item.content);
    } else {
      EXPECT_EQ(got.textLength, 0);
    }
    expectedOffset = got.blockEnd;
  }
  // The last block has to reach the end of the file exactly, with no bytes left over.
  EXPECT_EQ(expectedOffset, static_cast<std::int64_t>(file.size()));
}

TEST(CalculatorTable, SingleVariablesAreTablesOfOneEntry) {
  const CalculatorTable text = tableOf(testkit::calculatorFile(" a\r b"));
  ASSERT_EQ(text.content, CalculatorContent::oneTextVariable);
  ASSERT_EQ(text.variables.size(), 1u);
  EXPECT_EQ(text.variables[0].folder, "main");
  EXPECT_EQ(text.variables[0].name, "book");
  // 82 is 60 + 16 + 6: a single variable has one entry and no folder entry, so its folder name
  // cannot come from the table as it does in a group. The text follows 8 bytes into the block, at
  // 90.
  EXPECT_EQ(text.variables[0].blockOffset, 82);
  EXPECT_EQ(text.variables[0].textStart, 90);
  EXPECT_EQ(text.variables[0].textLength, 5);
  EXPECT_TRUE(text.variables[0].consistent());

  // The two items of kLibrary that are not text, a program and a string. Both must be recognised
  // as complete variables even though neither will be converted.
  for (const VariableToWrite& other : {kLibrary[1], kLibrary[3]}) {
    const CalculatorTable table = tableOf(testkit::singleVariableFile(other, testkit::ti92PlusSignature));
    ASSERT_EQ(table.content, CalculatorContent::oneOtherVariable) << other.name;
    EXPECT_EQ(table.variables.at(0).folder, other.folder);
    EXPECT_TRUE(table.variables.at(0).consistent()) << table.variables.at(0).problem;
  }
}

// An entry's type code changed: the checksum covers only the data.
std::string withTypeCode(std::string file, std::uint8_t code, std::size_t entry = 0) {
  // The default entry 0 is the variable itself in a single-variable file. In a group entry 0 is a
  // folder, so the caller has to count it: the second variable of the first folder is entry 2.
  file[entryAt(entry) + 12] = static_cast<char>(code);
  return file;
}

// Only a code that names another kind of variable says the file is no
// text; a code no calculator uses says nothing, and the file reads as text.
TEST(CalculatorTable, ASingleVariableOfATypeNoCalculatorUsesIsReadAsText) {
  struct Case {
    std::uint8_t code;
    CalculatorContent content;
  };
  const Case cases[] = {
      {0x1A, CalculatorContent::oneUnknownVariable}, {0x01, CalculatorContent::oneUnknownVariable},
      {0x0F, CalculatorContent::oneUnknownVariable}, {0xFF, CalculatorContent::oneUnknownVariable},
      {0x00, CalculatorContent::oneOtherVariable},   {0x0C, CalculatorContent::oneOtherVariable},
      {0x12, CalculatorContent::oneOtherVariable},   {0x1C, CalculatorContent::oneOtherVariable},
      {0x21, CalculatorContent::oneOtherVariable},   {0x0B, CalculatorContent::oneTextVariable},
  };
  const std::string text = testkit::calculatorFile(" a\r b");
  for (const Case& c : cases) {
    SCOPED_TRACE(typeName(c.code));
    const CalculatorTable table = tableOf(withTypeCode(text, c.code));
    EXPECT_EQ(table.content, c.content);
    ASSERT_EQ(table.variables.size(), 1u);
    EXPECT_EQ(table.variables[0].typeCode, c.code);
    // An unknown type is converted here just as a text is; only a type known to be something else
    // is turned down. The group below shows the opposite choice for the same code 0x1A.
    EXPECT_EQ(isConverted(table, table.variables[0]), c.content != CalculatorContent::oneOtherVariable);
  }
  // In a group such a variable is no text: it is skipped, as any other type.
  const CalculatorTable group =
      tableOf(withTypeCode(testkit::groupFile({{"main", "a", testkit::textType, " un", 0, 0},
                                               {"main", "b", testkit::textType, " deux", 0, 0}}),
                           0x1A, 2));
  ASSERT_EQ(group.content, CalculatorContent::group);
  EXPECT_FALSE(isConverted(group, group.variables[1]));
  // The 11 is the length of the data: 5 characters of text plus 6 bytes for the length field, the
  // cursor and the closing 00 E0.
  EXPECT_EQ(listingLine(group, group.variables[1]), "main\\b\ttype 0x1A\t11\tskipped");
}

TEST(CalculatorTable, LowEntryCountBytesThatEndLinesAreJustNumbers) {
  // E = 10 (0x0A) and E = 13 (0x0D): one folder and 9 or 12 variables.
  for (const std::size_t variables : {std::size_t{9}, std::size_t{12}}) {
    std::vector<VariableToWrite> items;
    for (std::size_t i = 0; i < variables; ++i)
      items.push_back({"main", "v" + std::to_string(i), testkit::textType, " t", 0, 0});
    const CalculatorTable table = tableOf(testkit::groupFile(items));
    ASSERT_EQ(table.content, CalculatorContent::group) << table.notATableBecause;
    EXPECT_EQ(table.variables.size(), variables);
    for (const CalculatorVariable& variable : table.variables) EXPECT_TRUE(variable.consistent()) << variable.name;
  }
}

// A text whose checksum has the given byte, low or high: the sum is moved
// one letter at a time until it gets there.
VariableToWrite textWithChecksumByte(std::string folder, std::string name, int wanted, bool highByte) {
  // Starts from a single space and returns as soon as the wanted byte comes up, which is the only
  // way out of the loop. Each added character also changes the length field, which is part of the
  // summed data, so the sum does not move by the character's value alone. For the high byte 0xFF
  // is added rather than 'a', since a larger step gets there in fewer characters.
  VariableToWrite item{std::move(folder), std::move(name), testkit::textType, " ", 0, 0};
  for (;;) {
    const std::uint16_t sum = testkit::checksumOf(testkit::variableData(item));
    if ((highByte ? sum >> 8 : sum & 0xFF) == wanted) return item;
    item.content += highByte ? '\xFF' : 'a';
  }
}

// Makes eight texts, two for each byte: one with it as the low half of the checksum, in folder lo,
// and one with it as the high half, in folder hi. The folder changes from item to item, and the
// test compares the table with this list index by index, so the order must carry over into the
// file.
std::vector<VariableToWrite> awkwardChecksums() {
  std::vector<VariableToWrite> items;
  // Zero, line feed, carriage return and Ctrl-Z: bytes that mean something to a reader of text but
  // nothing special inside a checksum.
  for (const int byte : {0x00, 0x0A, 0x0D, 0x1A}) {
    for (const bool high : {false, true}) {
      items.push_back(textWithChecksumByte(high ? "hi" : "lo", "c" + std::to_string(byte), byte, high));
    }
  }
  return items;
}

TEST(CalculatorTable, ChecksumBytesThatEndLinesOrTheDocumentAreJustNumbers) {
  const std::vector<VariableToWrite> items = awkwardChecksums();
  const CalculatorTable table = tableOf(testkit::groupFile(items));
  ASSERT_EQ(table.content, CalculatorContent::group) << table.notATableBecause;
  ASSERT_EQ(table.variables.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_TRUE(table.variables[i].consistent()) << items[i].folder << "\\" << items[i].name;
    EXPECT_EQ(table.variables[i].textLength, static_cast<std::int64_t>(items[i].content.size()));
  }
}

// One way to break a table. The change is applied to a fresh library(), and the reason must match
// the reader's wording exactly, so rewording a message there means changing it here too.
struct NotATableCase {
  const char* name;
  std::function<void(std::string&)> change;
  const char* because;
};

// Some changes are noticed somewhere other than where they are made. With a count of 5 the size
// field is looked for at 60 + 80 = 140, which is the last entry's block offset, 232, and not the
// file's 250. A folder count of 1 for main leaves prog outside any folder, while a count of 3
// reaches the entry of notes. A count of 0xFFFF would need a table of more than a million bytes.
// Where a change breaks more than one rule, the expected reason also fixes which one is checked
// first.
const NotATableCase kNotATable[] = {
    {"signature_in_lower_case", [](std::string& f) { f[2] = 't'; }, "no calculator signature"},
    {"not_01_00", [](std::string& f) { f[8] = 0x02; }, "no 01 00 after the signature"},
    {"not_01_00_second_byte", [](std::string& f) { f[9] = 0x01; }, "no 01 00 after the signature"},
    {"no_entry", [](std::string& f) { putLittle(f, 58, 0, 2); }, "no table entry"},
    {"entries_past_the_end", [](std::string& f) { putLittle(f, 58, 0xFFFF, 2); },
     "table runs past the end of the file"},
    {"one_entry_fewer", [](std::string& f) { putLittle(f, 58, 5, 2); }, "size field differs from the file's size"},
    {"size_field_one_more",
     [](std::string& f) { putLittle(f, kTableEnd - 6, static_cast<std::uint32_t>(f.size() + 1), 4); },
     "size field differs from the file's size"},
    {"size_field_one_less",
     [](std::string& f) { putLittle(f, kTableEnd - 6, static_cast<std::uint32_t>(f.size() - 1), 4); },
     "size field differs from the file's size"},
    {"byte_appended", [](std::string& f) { f += 'x'; }, "size field differs from the file's size"},
    {"last_byte_cut", [](std::string& f) { f.pop_back(); }, "size field differs from the file's size"},
    {"no_a5", [](std::string& f) { f[kTableEnd - 2] = 0x5A; }, "no A5 5A after the size field"},
    {"no_5a", [](std::string& f) { f[kTableEnd - 1] = static_cast<char>(0xA5); }, "no A5 5A after the size field"},
    {"first_entry_not_a_folder", [](std::string& f) { f[entryAt(0) + 12] = 0x0B; },
     "a variable entry outside any folder"},
    {"folder_count_zero", [](std::string& f) { putLittle(f, entryAt(0) + 14, 0, 2); },
     "folder count does not fit the table"},
    {"folder_count_past_the_table", [](std::string& f) { putLittle(f, entryAt(3) + 14, 3, 2); },
     "folder count does not fit the table"},
    {"folder_count_too_small", [](std::string& f) { putLittle(f, entryAt(0) + 14, 1, 2); },
     "a variable entry outside any folder"},
    {"folder_count_too_large", [](std::string& f) { putLittle(f, entryAt(0) + 14, 3, 2); },
     "folder entry where its folder's variables should be"},
    {"variable_typed_folder", [](std::string& f) { f[entryAt(2) + 12] = 0x1F; },
     "folder entry where its folder's variables should be"},
    {"gap_after_the_table", [](std::string& f) { putLittle(f, entryAt(1), kTableEnd + 1, 4); },
     "first block does not follow the table"},
    {"offsets_swapped",
     [](std::string& f) {
       // Kept before entry 2 is overwritten, or both entries would end up with the same offset.
       // After the swap the variables' offsets read 162, 205, 189, 232: the first still follows
       // the table and all lie inside the file, so only their order is wrong.
       const std::uint32_t second = blockOffsetOf(f, 2);
       putLittle(f, entryAt(2), blockOffsetOf(f, 4), 4);
       putLittle(f, entryAt(4), second, 4);
     },
     "block offsets not increasing inside the file"},
    {"offset_repeated", [](std::string& f) { putLittle(f, entryAt(4), blockOffsetOf(f, 2), 4); },
     "block offsets not increasing inside the file"},
    {"offset_at_the_end", [](std::string& f) { putLittle(f, entryAt(5), static_cast<std::uint32_t>(f.size()), 4); },
     "block offsets not increasing inside the file"},
    {"offset_far_outside", [](std::string& f) { putLittle(f, entryAt(5), 0xFFFFFFFF, 4); },
     "block offsets not increasing inside the file"},
    {"shorter_than_the_fixed_fields", [](std::string& f) { f.resize(59); }, "shorter than a table's header"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show the parameter as raw bytes.
void PrintTo(const NotATableCase& c, std::ostream* out) { *out << c.name; }

class NotATable : public ::testing::TestWithParam<NotATableCase> {};

TEST_P(NotATable, IsSaidWithTheRuleItBreaks) {
  std::string file = library();
  GetParam().change(file);
  const CalculatorTable table = tableOf(file);
  EXPECT_EQ(table.content, CalculatorContent::notATable);
  ASSERT_NE(table.notATableBecause, nullptr);
  EXPECT_STREQ(table.notATableBecause, GetParam().because);
  // No partial list is left behind, even when the rule is broken only by the last entry, as in
  // offset_at_the_end.
  EXPECT_TRUE(table.variables.empty());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, NotATable, ::testing::ValuesIn(kNotATable),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CalculatorTable, LoneFolderEntryIsNoTable) {
  std::string file = testkit::calculatorFile(" a");
  // The only entry of a single-variable file is retyped as a folder, which leaves a table with no
  // variable in it.
  file[entryAt(0) + 12] = 0x1F;
  EXPECT_STREQ(tableOf(file).notATableBecause, "a lone folder entry");
}

TEST(CalculatorTable, HandMadeAndZeroHeadersAreNoTable) {
  // 8 signature bytes and 82 zeros put the text at offset 90, where a real single-variable file
  // has it. The s suffix keeps the characters after the embedded zero.
  std::string zeros = "**TI92P*" + std::string(82, '\0') + " text\0\xE0\x01\x02"s;
  EXPECT_EQ(tableOf(zeros).content, CalculatorContent::notATable);
  // The fixed seed makes a failing round repeat with the same standard library. Another library
  // may draw other bytes, because the standard does not fix the algorithm of
  // uniform_int_distribution.
  std::mt19937 random(15);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string file = round % 2 ? "**TI89**" : "**TI92P*";
    // Every third round gets a valid 01 00, so that the random bytes also reach the rules checked
    // after it. The braces build a string of two characters; a plain literal would stop at the
    // zero.
    if (round % 3 == 0) file += std::string{'\x01', '\x00'};
    while (file.size() < 90 + static_cast<std::size_t>(round % 40)) file += static_cast<char>(byte(random));
    EXPECT_EQ(tableOf(file).content, CalculatorContent::notATable) << round;
  }
}

// One way to spoil a single variable while the file remains a table.
struct VariableCase {
  const char* name;
  std::size_t variable;  // which of kLibrary is spoiled
  // Gets the file and the variable as read before the change, so a case can find its block without
  // working out offsets by hand.
  std::function<void(std::string&, const CalculatorVariable&)> change;
  const char* problem;
  bool entry;  // the entry, not the block, is inconsistent
};

// For offsets taken from a table that was read successfully; a negative value would turn into a
// huge index.
std::size_t at(std::int64_t offset) { return static_cast<std::size_t>(offset); }

// Within a block, +0 to +3 are zeros, +4 and +5 the length with its high byte first, blockEnd - 4
// and - 3 a text's closing 00 E0, and blockEnd - 2 and - 1 the checksum with its low byte first.
// The length and the closing bytes are themselves summed, so those cases upset the checksum as
// well: the layout problem has to be the one reported. The name cases replace bytes one for one,
// since a change of size would make the file no table at all.
const VariableCase kVariableCases[] = {
    {"empty_name", 0, [](std::string& f, const auto&) { f.replace(entryAt(1) + 4, 8, 8, '\0'); }, "empty name", true},
    {"name_not_zero_padded", 2, [](std::string& f, const auto&) { f[entryAt(4) + 11] = 'x'; }, "name not zero-padded",
     true},
    {"dot_dot_name", 0, [](std::string& f, const auto&) { f.replace(entryAt(1) + 4, 8, "..\0\0\0\0\0\0"s); },
     "name holds a byte not allowed in a file name", true},
    {"slash_in_name", 2, [](std::string& f, const auto&) { f[entryAt(4) + 5] = '/'; },
     "name holds a byte not allowed in a file name", true},
    {"backslash_in_name", 2, [](std::string& f, const auto&) { f[entryAt(4) + 5] = '\\'; },
     "name holds a byte not allowed in a file name", true},
    {"control_byte_in_name", 0, [](std::string& f, const auto&) { f[entryAt(1) + 4] = '\r'; },
     "name holds a byte not allowed in a file name", true},
    {"block_lead_not_zero", 2, [](std::string& f, const auto& v) { f[at(v.blockOffset) + 3] = 1; },
     "block does not start with 00 00 00 00", false},
    {"length_one_more", 0, [](std::string& f, const auto& v) { ++f[at(v.blockOffset) + 5]; },
     "data length does not fill the block", false},
    {"length_one_less", 2, [](std::string& f, const auto& v) { --f[at(v.blockOffset) + 5]; },
     "data length does not fill the block", false},
    {"length_high_byte", 0, [](std::string& f, const auto& v) { f[at(v.blockOffset) + 4] = 1; },
     "data length does not fill the block", false},
    {"text_not_closed_by_zero", 0, [](std::string& f, const auto& v) { f[at(v.blockEnd) - 4] = 'x'; },
     "text does not end with 00 E0", false},
    {"text_not_closed_by_e0", 2, [](std::string& f, const auto& v) { f[at(v.blockEnd) - 3] = 0x2D; },
     "text does not end with 00 E0", false},
    {"checksum_low_byte", 0, [](std::string& f, const auto& v) { ++f[at(v.blockEnd) - 2]; },
     "checksum does not match the data", false},
    {"checksum_high_byte", 1, [](std::string& f, const auto& v) { ++f[at(v.blockEnd) - 1]; },
     "checksum does not match the data", false},
    {"data_byte_changed", 3, [](std::string& f, const auto& v) { ++f[at(v.blockOffset) + 8]; },
     "checksum does not match the data", false},
};

void PrintTo(const VariableCase& c, std::ostream* out) { *out << c.name; }

class SpoiledVariable : public ::testing::TestWithParam<VariableCase> {};

TEST_P(SpoiledVariable, IsFlaggedAndTheOthersStayConsistent) {
  std::string file = library();
  // A copy, as the table it comes from is a temporary. It has to be taken before the change, while
  // the offsets are still those of a good file.
  const CalculatorVariable before = tableOf(file).variables.at(GetParam().variable);
  GetParam().change(file, before);
  const CalculatorTable table = tableOf(file);
  // A spoiled variable must not cost the user the rest of the file: the table is still a group and
  // lists all its variables.
  ASSERT_EQ(table.content, CalculatorContent::group) << table.notATableBecause;
  for (std::size_t i = 0; i < table.variables.size(); ++i) {
    const CalculatorVariable& variable = table.variables[i];
    if (i != GetParam().variable) {
      EXPECT_TRUE(variable.consistent()) << i << ": " << variable.problem;
      continue;
    }
    EXPECT_FALSE(variable.consistent());
    // Exactly one of the two flags drops. A bad name leaves the block consistent, and a bad block
    // leaves the entry consistent.
    EXPECT_EQ(variable.entryConsistent, !GetParam().entry);
    EXPECT_EQ(variable.blockConsistent, GetParam().entry);
    ASSERT_NE(variable.problem, nullptr);
    EXPECT_STREQ(variable.problem, GetParam().problem);
  }
}

INSTANTIATE_TEST_SUITE_P(Inconsistencies, SpoiledVariable, ::testing::ValuesIn(kVariableCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CalculatorTable, BadFolderNameSpoilsEveryVariableInIt) {
  std::string file = library();
  // Entry 3 is the folder notes, whose name becomes ".otes". The fault is charged to the entries
  // of variables 2 and 3, while their blocks, which were not touched, stay consistent.
  file[entryAt(3) + 4] = '.';
  const CalculatorTable table = tableOf(file);
  ASSERT_EQ(table.content, CalculatorContent::group);
  EXPECT_TRUE(table.variables[0].consistent());
  EXPECT_TRUE(table.variables[1].consistent());
  for (const std::size_t i : {std::size_t{2}, std::size_t{3}}) {
    EXPECT_FALSE(table.variables[i].entryConsistent);
    EXPECT_TRUE(table.variables[i].blockConsistent);
  }
}

TEST(CalculatorTable, FullEightByteNamesHaveNoPadding) {
  // Both names fill their 8-byte fields, so no zero ends them: reading on until a zero would run
  // into the bytes that follow.
  std::vector<VariableToWrite> items = {{"folder12", "abcdefgh", testkit::textType, " t", 0, 0}};
  const CalculatorTable table = tableOf(testkit::groupFile(items));
  ASSERT_EQ(table.content, CalculatorContent::group);
  EXPECT_EQ(table.variables.at(0).folder, "folder12");
  EXPECT_EQ(table.variables.at(0).name, "abcdefgh");
  EXPECT_TRUE(table.variables.at(0).consistent());
}

TEST(CalculatorTable, TooShortBlocksAreFlagged) {
  const VariableToWrite text{"main", "a", testkit::textType, " t", 0, 0};
  const VariableToWrite cursorOnly{"main", "c", testkit::stringType, "\0\0"s, 0, 0};
  // The next block moved to 5 bytes after this one's start.
  const VariableToWrite string{"main", "b", testkit::stringType, "\0abc\0\x2D"s, 0, 0};
  std::string file = testkit::groupFile({text, string, cursorOnly});
  // The blocks were at 130 and 144, and the third now starts at 149. The offsets still increase,
  // so the file is still a table, but only 5 bytes are left for the string.
  putLittle(file, entryAt(3), blockOffsetOf(file, 2) + 5, 4);
  EXPECT_STREQ(tableOf(file).variables.at(1).problem, "block too short");
  // Data of a length field and a cursor, typed as text.
  file = testkit::groupFile({text, cursorOnly});
  // The data is 4 bytes long, while even an empty text takes 6: the length field, the cursor and
  // 00 E0.
  file[entryAt(2) + 12] = 0x0B;
  const CalculatorTable table = tableOf(file);
  ASSERT_EQ(table.content, CalculatorContent::group) << table.notATableBecause;
  EXPECT_TRUE(table.variables[0].consistent());
  EXPECT_STREQ(table.variables[1].problem, "text shorter than its cursor and end");
}

TEST(CalculatorTable, LayoutCheckLeavesChecksumsUnread) {
  std::string file = library();
  const CalculatorVariable first = tableOf(file).variables[0];
  // Only the stored checksum changes, so every rule about the layout still holds and the two kinds
  // of check must disagree.
  ++file[at(first.blockEnd) - 2];
  EXPECT_TRUE(tableOf(file, BlockCheck::layout).variables[0].consistent());
  EXPECT_FALSE(tableOf(file, BlockCheck::withChecksums).variables[0].consistent());
}

TEST(CalculatorTable, AnOpenFileReadInChunksGivesTheSameTable) {
  const std::string file = library();
  testkit::MemoryFileSystem files;
  files.files["LIB.89G"] = file;
  // Every chunk is smaller than a 16-byte entry, so a field may arrive in pieces and has to be put
  // together before it is used.
  files.readChunks = {3, 1, 7};
  auto input = files.openRead(files.resolve("LIB.89G"));
  FileBytes bytes(*input);
  const CalculatorTable fromFile = readCalculatorTable(bytes);
  const CalculatorTable fromMemory = tableOf(file);
  ASSERT_EQ(fromFile.content, fromMemory.content);
  ASSERT_EQ(fromFile.variables.size(), fromMemory.variables.size());
  for (std::size_t i = 0; i < fromFile.variables.size(); ++i) {
    EXPECT_EQ(fromFile.variables[i].name, fromMemory.variables[i].name);
    EXPECT_EQ(fromFile.variables[i].blockEnd, fromMemory.variables[i].blockEnd);
    EXPECT_TRUE(fromFile.variables[i].consistent());
  }
}

TEST(CalculatorTypes, NamesOfTheCommonTypesAndTheCodeOfOthers) {
  EXPECT_EQ(typeName(0x0B), "text");
  EXPECT_EQ(typeName(0x0C), "string");
  EXPECT_EQ(typeName(0x00), "expression");
  EXPECT_EQ(typeName(0x04), "list");
  EXPECT_EQ(typeName(0x10), "picture");
  EXPECT_EQ(typeName(0x12), "program");
  EXPECT_EQ(typeName(0x13), "function");
  EXPECT_EQ(typeName(0x21), "assembly");
  EXPECT_EQ(typeName(0x1F), "folder");
  // Codes without a name are shown as two upper-case hexadecimal digits; 0xF0 covers one with the
  // top bit set.
  EXPECT_EQ(typeName(0x3A), "type 0x3A");
  EXPECT_EQ(typeName(0xF0), "type 0xF0");
}

TEST(Listing, OneLinePerVariableSayingWhetherItConverts) {
  std::string file = library();
  const CalculatorVariable third = tableOf(file).variables[2];
  // Spoils the high byte of the third variable's checksum, so that the listing shows all three
  // outcomes: converted, skipped and an error with its reason.
  ++file[at(third.blockEnd) - 1];
  const CalculatorTable table = tableOf(file);
  std::vector<std::string> lines;
  for (const CalculatorVariable& variable : table.variables) lines.push_back(listingLine(table, variable));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "main\\livre1\ttext\t21\tconverted",
                       "main\\prog\tprogram\t10\tskipped",
                       "notes\\livre1\ttext\t21\terror: checksum does not match the data",
                       "notes\\titre\tstring\t12\tskipped",
                   }));
}

TEST(Listing, SingleVariablesConvertOnlyWhenText) {
  const CalculatorTable text = tableOf(testkit::calculatorFile(" abc"));
  EXPECT_EQ(listingLine(text, text.variables.at(0)), "main\\book\ttext\t10\tconverted");
  // A single text variable converts as it always has, whatever its block.
  std::string spoiled = testkit::calculatorFile(" abc");
  // The file's last byte is the high byte of the checksum. In a group this would be listed as an
  // error, as in the test above, but a single text is still converted.
  spoiled.back() = 'x';
  const CalculatorTable table = tableOf(spoiled);
  ASSERT_EQ(table.content, CalculatorContent::oneTextVariable);
  EXPECT_EQ(listingLine(table, table.variables.at(0)), "main\\book\ttext\t10\tconverted");
  const CalculatorTable program = tableOf(testkit::singleVariableFile(kLibrary[1]));
  EXPECT_EQ(listingLine(program, program.variables.at(0)), "main\\prog\tprogram\t10\tskipped");
}

}  // namespace
}  // namespace vel2lis
