/*
 * Turns a calculator file's header into a table of variables, or into the reason why it is not
 * one. readCalculatorTable runs the steps in a fixed order, the fixed fields, the entries, the
 * block offsets and then the blocks, because each step indexes by ranges the one before has
 * proved. The checking helpers return a plain-words reason, with null meaning success. A failure
 * in the first three steps discards the whole table, while a fault inside a block is noted on that
 * variable alone. isConverted and listingLine work from the finished table and read nothing more.
 */
#include "input/calculator_table.hpp"

#include <algorithm>
#include <array>

namespace vel2lis {

namespace {

constexpr std::string_view kSignatures[] = {"**TI92P*", "**TI89**"};
constexpr std::int64_t kEntryCountOffset = 58;
constexpr std::int64_t kEntriesOffset = 60;
constexpr std::int64_t kEntryLength = 16;
constexpr std::int64_t kTableCloseLength = 6;  // the size field and A5 5A
constexpr std::int64_t kBlockLead = 4;  // 00 00 00 00
constexpr std::int64_t kChecksumLength = 2;
constexpr std::int64_t kTextLead = 4;  // the data's length field and the cursor
constexpr std::int64_t kTextClose = 2;  // 00 E0
constexpr std::size_t kNameLength = 8;

struct TypeNameOf {
  std::uint8_t code;
  std::string_view name;
};
// A new row changes more than the listing: a lone variable with that code turns from
// oneUnknownVariable, which is converted, into oneOtherVariable, which is skipped.
constexpr TypeNameOf kTypeNames[] = {
    {0x00, "expression"}, {0x04, "list"},           {0x06, "matrix"}, {0x0A, "data"},    {0x0B, "text"},
    {0x0C, "string"},     {0x0D, "graph database"}, {0x0E, "figure"}, {0x10, "picture"}, {0x12, "program"},
    {0x13, "function"},   {0x14, "macro"},          {0x1C, "other"},  {0x1F, "folder"},  {0x21, "assembly"},
};

// Goes through unsigned char because plain char may be signed, and A5 would then come out negative
// and match no comparison. The offset is not checked, so the caller must know that the byte is
// there.
unsigned byteAt(std::string_view bytes, std::int64_t offset) {
  return static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset)]);
}

std::uint32_t littleEndian(std::string_view bytes, std::int64_t offset, int count) {
  std::uint32_t value = 0;
  // Starts at the last byte, so that it ends up highest: bytes 34 12 give 0x12 first and then
  // 0x1234. The result has room for a count of at most 4.
  for (int i = count - 1; i >= 0; --i) value = value << 8 | byteAt(bytes, offset + i);
  return value;
}

// Reads [offset, offset + count) whole, or gives an empty string: the file
// ended sooner (it may have shrunk since its size was asked).
std::string readExactly(ByteSource& source, std::int64_t offset, std::int64_t count) {
  // An empty result is the sign of failure, so count must be above zero; the callers here ask for
  // at least 4 bytes.
  std::string bytes(static_cast<std::size_t>(count), '\0');
  std::size_t got = 0;
  // A short read is not taken for the end of the file; only a read that gives nothing is.
  while (got < bytes.size()) {
    const std::size_t step =
        source.readAt(offset + static_cast<std::int64_t>(got), bytes.data() + got, bytes.size() - got);
    if (step == 0) return {};
    got += step;
  }
  return bytes;
}

// A zero-padded name field: the bytes before the first zero, which must be
// followed by zeros only.
struct NameField {
  std::string name;
  bool padded = true;
};
NameField nameField(std::string_view bytes, std::int64_t offset, std::size_t width) {
  const std::string_view field = bytes.substr(static_cast<std::size_t>(offset), width);
  // A name that fills the field has no zero: find gives npos, substr takes the whole field, and
  // the empty padding passes all_of. "AB", a zero and then "C" gives the name "AB" with padded
  // false.
  NameField result{std::string(field.substr(0, field.find('\0'))), true};
  const std::string_view padding = field.substr(result.name.size());
  result.padded = std::all_of(padding.begin(), padding.end(), [](char byte) { return byte == '\0'; });
  return result;
}

// A folder or variable name that can stand as one component of an output
// path: no control byte, no separator, no dot (so neither "." nor "..").
const char* unusableName(const NameField& field) {
  if (field.name.empty()) return "empty name";
  if (!field.padded) return "name not zero-padded";
  for (const char byte : field.name) {
    // Unsigned, so that bytes from 0x80 up are allowed; as negative chars they would fall below
    // 0x20 and be refused as control bytes.
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7F || byte == '/' || byte == '\\' || byte == '.') {
      return "name holds a byte not allowed in a file name";
    }
  }
  return nullptr;
}

// One table entry, decoded. The count has a use only in a folder entry.
struct Entry {
  std::int64_t blockOffset;
  NameField name;
  std::uint8_t type;
  std::uint8_t attribute;
  std::uint32_t count;
};

// The table must already hold the entry whole, which readTableBytes ensures for every index below
// E. Index 2 starts at 60 + 16 * 2 = 92.
Entry entryAt(std::string_view table, std::int64_t index) {
  const std::int64_t at = kEntriesOffset + kEntryLength * index;
  return Entry{littleEndian(table, at, 4), nameField(table, at + 4, kNameLength),
               static_cast<std::uint8_t>(byteAt(table, at + 12)), static_cast<std::uint8_t>(byteAt(table, at + 13)),
               littleEndian(table, at + 14, 2)};
}

// Builds a fresh table, so variables gathered before the failure are dropped and content keeps its
// default, notATable.
CalculatorTable notATable(const char* because) {
  CalculatorTable table;
  table.notATableBecause = because;
  return table;
}

// The fixed fields: signature, 01 00, E, the size field and A5 5A.
const char* readTableBytes(ByteSource& source, std::int64_t fileSize, std::string& bytes) {
  if (fileSize < kEntriesOffset) return "shorter than a table's header";
  bytes = readExactly(source, 0, kEntriesOffset);
  if (bytes.empty()) return "shorter than a table's header";
  if (!isCalculatorSignature(std::string_view(bytes).substr(0, 8))) return "no calculator signature";
  if (bytes[8] != 0x01 || bytes[9] != 0x00) return "no 01 00 after the signature";
  const std::int64_t entries = littleEndian(bytes, kEntryCountOffset, 2);
  if (entries == 0) return "no table entry";
  // With E = 3 the table ends at 60 + 48 + 6 = 114. E has 16 bits, so the read below stays at
  // about 1 MiB at most, whatever the file claims.
  const std::int64_t tableEnd = kEntriesOffset + kEntryLength * entries + kTableCloseLength;
  if (tableEnd > fileSize) return "table runs past the end of the file";
  std::string rest = readExactly(source, kEntriesOffset, tableEnd - kEntriesOffset);
  if (rest.empty()) return "table runs past the end of the file";
  // On success bytes ends exactly with the table, and readCalculatorTable uses its length as the
  // offset where the first block must start.
  bytes += rest;
  // The field has 32 bits while the file's size is compared in full, so a file of 4 GiB or more
  // never matches.
  if (littleEndian(bytes, tableEnd - kTableCloseLength, 4) != static_cast<std::uint64_t>(fileSize)) {
    return "size field differs from the file's size";
  }
  if (byteAt(bytes, tableEnd - 2) != 0xA5 || byteAt(bytes, tableEnd - 1) != 0x5A)
    return "no A5 5A after the size field";
  return nullptr;
}

CalculatorVariable variableOf(const Entry& entry, const std::string& folder, const char* folderProblem) {
  CalculatorVariable variable;
  variable.folder = folder;
  variable.name = entry.name.name;
  variable.typeCode = entry.type;
  variable.attribute = entry.attribute;
  variable.blockOffset = entry.blockOffset;
  // A folder's problem comes before the variable's own, and it marks every variable in that folder
  // as inconsistent.
  variable.problem = folderProblem != nullptr ? folderProblem : unusableName(entry.name);
  variable.entryConsistent = variable.problem == nullptr;
  return variable;
}

// Folders and their variables, in table order. E = 1 is one variable of the
// default folder; otherwise every folder entry leads its variables.
const char* readEntries(std::string_view bytes, std::int64_t entries, CalculatorTable& table) {
  // Its name is judged only when E = 1, where it is the variable's folder; for a group it is just
  // recorded.
  const NameField defaultFolder = nameField(bytes, 10, kNameLength);
  table.defaultFolder = defaultFolder.name;
  if (entries == 1) {
    const Entry only = entryAt(bytes, 0);
    if (only.type == kFolderType) return "a lone folder entry";
    table.variables.push_back(variableOf(only, defaultFolder.name, unusableName(defaultFolder)));
    return nullptr;
  }
  // The index moves by whole folders. With E = 5, a folder at 0 with count 2 takes entries 1 and
  // 2, a folder at 3 with count 1 takes entry 4, and the index ends at 5.
  for (std::int64_t index = 0; index < entries;) {
    const Entry folder = entryAt(bytes, index);
    if (folder.type != kFolderType) return "a variable entry outside any folder";
    // Refusing an empty folder also ensures that a table that passes has at least one variable,
    // which placeBlocks needs for back().
    if (folder.count == 0 || index + 1 + folder.count > entries) return "folder count does not fit the table";
    const char* folderProblem = unusableName(folder.name);
    for (std::int64_t member = index + 1; member <= index + folder.count; ++member) {
      const Entry variable = entryAt(bytes, member);
      if (variable.type == kFolderType) return "folder entry where its folder's variables should be";
      table.variables.push_back(variableOf(variable, folder.name.name, folderProblem));
    }
    index += 1 + folder.count;
  }
  return nullptr;
}

// Blocks follow the table and one another without gaps; the last ends the file.
const char* placeBlocks(std::int64_t tableEnd, std::int64_t fileSize, std::vector<CalculatorVariable>& variables) {
  // The lowest offset the next block may have. After a block at 200 it is 201, so equal or falling
  // offsets are refused; whether a block is long enough is left to blockProblem.
  std::int64_t expected = tableEnd;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const std::int64_t offset = variables[i].blockOffset;
    if (i == 0 && offset != tableEnd) return "first block does not follow the table";
    if (offset < expected || offset >= fileSize) return "block offsets not increasing inside the file";
    // A block's end is known only once the next offset has been accepted; the last one gets the
    // file's size after the loop.
    if (i > 0) variables[i - 1].blockEnd = offset;
    expected = offset + 1;
  }
  variables.back().blockEnd = fileSize;
  return nullptr;
}

// Sets complete to false if the source runs dry before the end of the range; the sum is then
// partial and must not be used. The data is at most 65537 bytes, so the sum cannot overflow 32
// bits.
std::uint32_t sumOfBytes(ByteSource& source, std::int64_t from, std::int64_t to, bool& complete) {
  std::array<char, 64 * 1024> chunk{};
  std::uint32_t sum = 0;
  complete = true;
  for (std::int64_t at = from; at < to;) {
    const auto wanted = static_cast<std::size_t>(std::min(to - at, static_cast<std::int64_t>(chunk.size())));
    const std::size_t got = source.readAt(at, chunk.data(), wanted);
    if (got == 0) {
      complete = false;
      return sum;
    }
    for (std::size_t i = 0; i < got; ++i) sum += static_cast<unsigned char>(chunk[i]);
    at += static_cast<std::int64_t>(got);
  }
  return sum;
}

// The text lies between the cursor and the closing 00 E0.
const char* placeText(CalculatorVariable& variable, std::string_view lastFourBytes) {
  // Exactly 6 bytes passes and gives an empty text. The four closing bytes are 00 E0 and then the
  // checksum, which is why the end mark is looked for at positions 0 and 1.
  if (variable.dataLength < kTextLead + kTextClose) return "text shorter than its cursor and end";
  if (lastFourBytes[0] != '\0' || byteAt(lastFourBytes, 1) != 0xE0) return "text does not end with 00 E0";
  // With one entry the block starts at 60 + 16 + 6 = 82, so the text starts at 90. A data length
  // of 11 leaves 11 - 4 - 2 = 5 bytes of text.
  variable.textStart = variable.blockOffset + kBlockLead + kTextLead;
  variable.textLength = variable.dataLength - kTextLead - kTextClose;
  return nullptr;
}

const char* blockProblem(ByteSource& source, CalculatorVariable& variable, BlockCheck check) {
  const std::int64_t blockLength = variable.blockEnd - variable.blockOffset;
  // At least 8 bytes, so that the 6 read from the front and the 4 from the back both lie inside
  // the block, though they may overlap.
  if (blockLength < kBlockLead + 2 + kChecksumLength) return "block too short";
  const std::string lead = readExactly(source, variable.blockOffset, kBlockLead + 2);
  const std::string close = readExactly(source, variable.blockEnd - 4, 4);
  if (lead.empty() || close.empty()) return "block runs past the end of the file";
  if (lead.compare(0, 4, std::string(4, '\0')) != 0) return "block does not start with 00 00 00 00";
  // High byte first, unlike the numbers in the table: 00 09 means 9 + 2 = 11 bytes of data, and
  // the block must then be 4 + 11 + 2 = 17 bytes long.
  const std::int64_t dataLength = (byteAt(lead, 4) << 8 | byteAt(lead, 5)) + 2;
  if (kBlockLead + dataLength + kChecksumLength != blockLength) return "data length does not fill the block";
  // Stored only after the length has been found to fill the block, so an earlier failure leaves 0.
  // It stays set if the text or checksum check fails below.
  variable.dataLength = dataLength;
  if (variable.isText()) {
    if (const char* problem = placeText(variable, close)) return problem;
  }
  if (check == BlockCheck::withChecksums) {
    bool complete = false;
    const std::int64_t dataStart = variable.blockOffset + kBlockLead;
    const std::uint32_t sum = sumOfBytes(source, dataStart, dataStart + dataLength, complete);
    if (!complete) return "block runs past the end of the file";
    // Only the low 16 bits of the sum are stored in the file, low byte first, in the block's last
    // two bytes.
    if ((sum & 0xFFFF) != littleEndian(close, 2, 2)) return "checksum does not match the data";
  }
  return nullptr;
}

void checkBlocks(ByteSource& source, std::vector<CalculatorVariable>& variables, BlockCheck check) {
  for (CalculatorVariable& variable : variables) {
    const char* problem = blockProblem(source, variable, check);
    variable.blockConsistent = problem == nullptr;
    // An entry's problem found earlier is kept as the first one; blockConsistent still tells how
    // the block itself fared.
    if (variable.problem == nullptr) variable.problem = problem;
  }
}

}  // namespace

bool isCalculatorSignature(std::string_view firstBytes) noexcept {
  // Whole views are compared, so the argument must be exactly 8 bytes long to match.
  return std::find(std::begin(kSignatures), std::end(kSignatures), firstBytes) != std::end(kSignatures);
}

std::size_t ByteView::readAt(std::int64_t offset, char* into, std::size_t count) {
  // Needed before substr, which throws for an offset past the end. A count that is too large is
  // cut by substr to what remains.
  if (offset < 0 || offset >= size()) return 0;
  const std::string_view part = bytes_.substr(static_cast<std::size_t>(offset), count);
  std::copy(part.begin(), part.end(), into);
  return part.size();
}

std::size_t FileBytes::readAt(std::int64_t offset, char* into, std::size_t count) {
  // Seeks on each call, so reads may come in any order and do not depend on where the file was
  // left.
  file_.seek(offset);
  return file_.read(into, count);
}

std::string typeName(std::uint8_t typeCode) {
  for (const TypeNameOf& known : kTypeNames) {
    if (known.code == typeCode) return std::string(known.name);
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  // The high four bits give the first digit and the low four the second: 0x2A becomes "type 0x2A".
  return std::string("type 0x") + kHex[typeCode >> 4] + kHex[typeCode & 0x0F];
}

bool namesAKindOfVariable(std::uint8_t typeCode) noexcept {
  return std::any_of(std::begin(kTypeNames), std::end(kTypeNames),
                     [typeCode](const TypeNameOf& known) { return known.code == typeCode; });
}

CalculatorTable readCalculatorTable(ByteSource& source, BlockCheck check) {
  const std::int64_t fileSize = source.size();
  std::string bytes;
  if (const char* because = readTableBytes(source, fileSize, bytes)) return notATable(because);
  const std::int64_t entries = littleEndian(bytes, kEntryCountOffset, 2);
  CalculatorTable table;
  const char* because = readEntries(bytes, entries, table);
  if (because == nullptr) because = placeBlocks(static_cast<std::int64_t>(bytes.size()), fileSize, table.variables);
  if (because != nullptr) return notATable(because);
  checkBlocks(source, table.variables, check);
  // Two entries make a group even when they are one folder with a single variable. Text is tested
  // before the named kinds because it is one of them and would otherwise count as
  // oneOtherVariable.
  if (entries >= 2)
    table.content = CalculatorContent::group;
  else if (table.variables.front().isText())
    table.content = CalculatorContent::oneTextVariable;
  else if (namesAKindOfVariable(table.variables.front().typeCode))
    table.content = CalculatorContent::oneOtherVariable;
  else
    table.content = CalculatorContent::oneUnknownVariable;
  return table;
}

bool isConverted(const CalculatorTable& table, const CalculatorVariable& variable) noexcept {
  // The block's state does not count here: a lone text with a wrong checksum is still converted.
  if (table.content == CalculatorContent::oneTextVariable || table.content == CalculatorContent::oneUnknownVariable)
    return true;
  return table.content == CalculatorContent::group && variable.isText() && variable.consistent();
}

std::string listingLine(const CalculatorTable& table, const CalculatorVariable& variable) {
  std::string line = variable.folder + '\\' + variable.name;
  line += '\t';
  line += typeName(variable.typeCode);
  line += '\t';
  line += std::to_string(variable.dataLength);
  line += '\t';
  if (isConverted(table, variable)) {
    line += "converted";
  } else if (!variable.isText()) {
    // Comes before the error case, so a damaged variable that is not text is listed as skipped,
    // without its problem.
    line += "skipped";
  } else {
    line += "error: ";
    // Reached only for a group's text variable that is not consistent. In a table from
    // readCalculatorTable its problem is then set, which matters because appending a null pointer
    // is undefined.
    line += variable.problem;
  }
  return line;
}

}  // namespace vel2lis
