/*
 * Builds calculator files as byte strings for the tests: a 60-byte header, a table of 16-byte
 * entries, then the blocks those entries point to. The table and the blocks grow as separate
 * strings, and closeTable joins them once both lengths are known. Offsets count from the start of
 * the file, so an entry is written before its block is appended. Values too large for their fields
 * are cut, not reported.
 */
#include "calculator_file.hpp"

namespace vel2lis::testkit {

namespace {

constexpr std::uint8_t kFolderType = 0x1F;

// Low byte first, whatever the host's own order; 82 in four bytes is 52 00 00 00. Higher bytes
// that do not fit are dropped.
void putLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Cuts or zero-fills to exactly the width, so a text that fills the field has no zero after it.
void putPadded(std::string& out, std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, '\0');
  out += field;
}

// 4 + 8 + 1 + 1 + 2 = 16 bytes, the entry size groupFile counts on for its offsets.
void putEntry(std::string& out, std::uint32_t offset, std::string_view name, std::uint8_t type, std::uint8_t attribute,
              std::uint16_t count) {
  putLittle(out, offset, 4);
  putPadded(out, name, 8);
  out += static_cast<char>(type);
  out += static_cast<char>(attribute);
  putLittle(out, count, 2);
}

// Borrows from the list given to foldersOf, which must stay alive and unchanged while this is in
// use.
struct Folder {
  std::string_view name;
  std::vector<const VariableToWrite*> variables;
};

std::vector<Folder> foldersOf(const std::vector<VariableToWrite>& variables) {
  std::vector<Folder> folders;
  for (const VariableToWrite& variable : variables) {
    // Only neighbours are gathered: variables in folders a, b, a give three folders, the name a
    // appearing twice.
    if (folders.empty() || folders.back().name != variable.folder) folders.push_back({variable.folder, {}});
    folders.back().variables.push_back(&variable);
  }
  return folders;
}

std::string block(const VariableToWrite& variable) {
  const std::string data = variableData(variable);
  // These four zero bytes stay outside the checksum, which covers the length bytes and the body.
  std::string out(4, '\0');
  out += data;
  putLittle(out, checksumOf(data), 2);
  return out;
}

// 8 + 2 + 8 + 40 + 2 = 60 bytes, where the first entry begins.
std::string header(std::string_view signature, std::string_view defaultFolder, std::string_view comment,
                   std::size_t entries) {
  std::string out;
  putPadded(out, signature, 8);
  out += std::string{'\x01', '\x00'};
  putPadded(out, defaultFolder, 8);
  putPadded(out, comment, 40);
  putLittle(out, static_cast<std::uint32_t>(entries), 2);
  return out;
}

// The size field and A5 5A, then the blocks.
std::string closeTable(std::string table, const std::string& blocks) {
  // The 6 is this four-byte field plus the two marker bytes, so the value is the length of the
  // whole file.
  putLittle(table, static_cast<std::uint32_t>(table.size() + 6 + blocks.size()), 4);
  table += std::string{'\xA5', '\x5A'};
  return table + blocks;
}

}  // namespace

// The length counts the body alone, without its own two bytes: the text "abc" has 2 cursor bytes,
// 3 of content and 2 closing ones, giving 00 07. It wraps past 65535.
std::string variableData(const VariableToWrite& variable) {
  std::string body;
  if (variable.type == textType) {
    body += static_cast<char>(variable.cursorOffset >> 8);  // high byte first, as the length
    body += static_cast<char>(variable.cursorOffset & 0xFF);
    body += variable.content;
    body += std::string{'\0', '\xE0'};
  } else {
    body = variable.content;
  }
  const auto length = static_cast<std::uint32_t>(body.size());
  std::string data{static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
  return data + body;
}

std::uint16_t checksumOf(std::string_view data) {
  std::uint32_t sum = 0;
  // Without the unsigned cast, bytes from 0x80 up would be subtracted where char is signed.
  for (const char byte : data) sum += static_cast<unsigned char>(byte);
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::string calculatorFile(std::string_view text, const CalculatorFileOptions& options) {
  VariableToWrite variable{"main", std::string(options.variableName), textType, std::string(text),
                           options.cursorOffset};
  return singleVariableFile(variable, options.signature);
}

std::string singleVariableFile(const VariableToWrite& variable, std::string_view signature) {
  std::string table = header(signature, variable.folder, "made by vel2lis tests", 1);
  // 82 is the 60-byte header, one 16-byte entry and the 6 bytes closeTable adds, which is where
  // the block starts.
  putEntry(table, 82, variable.name, variable.type, variable.attribute, 0);
  return closeTable(std::move(table), block(variable));
}

std::string groupFile(const std::vector<VariableToWrite>& variables, const GroupOptions& options) {
  const std::vector<Folder> folders = foldersOf(variables);
  const std::size_t entries = folders.size() + variables.size();
  std::string table = header(options.signature, options.defaultFolder, options.comment, entries);
  std::string blocks;
  // The entry count must be known beforehand, since offsets are written while the table is still
  // growing. One folder with two variables makes 3 entries, so blocks start at 60 + 48 + 6 = 114.
  const std::size_t blocksStart = 60 + 16 * entries + 6;
  const auto nextOffset = [&] { return static_cast<std::uint32_t>(blocksStart + blocks.size()); };
  for (const Folder& folder : folders) {
    // No block is added for a folder, so its offset equals that of its first variable.
    putEntry(table, nextOffset(), folder.name, kFolderType, 0, static_cast<std::uint16_t>(folder.variables.size()));
    for (const VariableToWrite* variable : folder.variables) {
      putEntry(table, nextOffset(), variable->name, variable->type, variable->attribute, 0);
      blocks += block(*variable);
    }
  }
  return closeTable(std::move(table), blocks);
}

// Each line gets a leading space and lines are parted by a carriage return: "a\nb\n" becomes " a\r
// b". An empty input still gives one space.
std::string calculatorText(std::string_view plainLines) {
  std::string text;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = plainLines.find('\n', start);
    if (start > 0) text += '\r';
    text += ' ';
    text += plainLines.substr(start, stop - start);
    // One final newline ends the last line without opening another; a second one before it does
    // leave an empty line.
    if (stop == plainLines.npos || stop + 1 == plainLines.size()) break;
    start = stop + 1;
  }
  return text;
}

}  // namespace vel2lis::testkit
