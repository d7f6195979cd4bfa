// What a calculator file holds, read from the entry table in its header.
//
// Link software writes one layout for a single variable and for a group of
// them (all offsets from 0, multi-byte numbers low byte first unless said):
//
//   0   signature "**TI89**" or "**TI92P*"     8   01 00
//   10  default folder, 8 bytes zero-padded    18  comment, 40 bytes
//   58  E, the number of table entries (folder entries count)
//   60  E entries of 16 bytes: block offset (4), name (8, zero-padded),
//       type (1), attribute (1), 2 bytes (a folder entry: its variable count)
//   60+16E  the file's size (4)                64+16E  A5 5A
//
// Each folder entry is followed by the entries of its variables; a file of
// one variable has E = 1 and no folder entry. A variable's block is 00 00 00
// 00, its data (starting with the data's length less 2, high byte first),
// and the 16-bit sum of the data bytes. Blocks follow one another without
// gaps from the end of the table; the last ends the file. A text variable's
// data is the length, a cursor (2), the text and 00 E0, so its text starts
// 8 bytes into its block.
//
// Only a header that is consistent in every point of the table counts as a
// table. Any other header (hand-made bytes, zeros) is taken for a single
// text variable, whose text follows the 90-byte header: that is how such
// files have always been converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace vel2lis {

// Random access to a file's bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t size() = 0;
  // Copies up to count bytes from offset; fewer only where the file ends.
  virtual std::size_t readAt(std::int64_t offset, char* into, std::size_t count) = 0;
};

// Bytes held in memory.
class ByteView final : public ByteSource {
 public:
  explicit ByteView(std::string_view bytes) noexcept : bytes_(bytes) {}
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t count) override;

 private:
  std::string_view bytes_;
};

// An open file; reading moves its position.
class FileBytes final : public ByteSource {
 public:
  explicit FileBytes(InputFile& file) noexcept : file_(file) {}
  std::int64_t size() override { return file_.size(); }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t count) override;

 private:
  InputFile& file_;
};

// Whether the first 8 bytes of a file are a calculator file's signature.
bool isCalculatorSignature(std::string_view firstBytes) noexcept;

inline constexpr std::uint8_t kTextType = 0x0B;
inline constexpr std::uint8_t kFolderType = 0x1F;

// The name link software shows for a type code ("text", "program", ...), or
// "type 0xNN" for a code it has no name for.
std::string typeName(std::uint8_t typeCode);
// Whether a calculator uses the code for a kind of variable (text, string,
// program, ...): one it has a name for.
bool namesAKindOfVariable(std::uint8_t typeCode) noexcept;

struct CalculatorVariable {
  std::string folder;  // as stored, without its zero padding
  std::string name;
  std::uint8_t typeCode = 0;
  std::uint8_t attribute = 0;
  std::int64_t blockOffset = 0;
  std::int64_t blockEnd = 0;  // the next block's offset, or the file's size
  std::int64_t dataLength = 0;  // the data's bytes, its length field included; 0 when unreadable
  std::int64_t textStart = 0;  // text variables: blockOffset + 8
  std::int64_t textLength = 0;  // text variables: the bytes between the cursor and 00 E0
  bool entryConsistent = false;  // the folder and name can be used as they are
  bool blockConsistent = false;
  const char* problem = nullptr;  // the first inconsistency, in plain words

  bool isText() const noexcept { return typeCode == kTextType; }
  bool consistent() const noexcept { return entryConsistent && blockConsistent; }
};

enum class CalculatorContent {
  notATable,  // convert as one text variable after the 90-byte header
  oneTextVariable,  // E = 1, a text variable: the same
  oneOtherVariable,  // E = 1, a variable of another type
  // E = 1 with a type code no calculator uses: nothing says the file is not
  // a text, so it is read as one, after the 90-byte header.
  oneUnknownVariable,
  group,  // E >= 2: folders and their variables
};

struct CalculatorTable {
  CalculatorContent content = CalculatorContent::notATable;
  const char* notATableBecause = nullptr;  // set for notATable
  std::string defaultFolder;
  std::vector<CalculatorVariable> variables;  // in table order; empty for notATable
};

enum class BlockCheck {
  layout,  // a few bytes of each block: cheap whatever the file's size
  withChecksums,  // also sums every block's data
};

// Never reads outside the file; never fails on the bytes it finds (only a
// read error of the file passes through as its Failure).
CalculatorTable readCalculatorTable(ByteSource& source, BlockCheck check = BlockCheck::withChecksums);

// Whether a variable of this table is converted into a file of its own: a
// single text variable, or one of a type no calculator uses, always (as it
// has always been), a group's text variable when its entry and block are
// consistent.
bool isConverted(const CalculatorTable& table, const CalculatorVariable& variable) noexcept;

// One line of a file's variable listing, without its line end:
// "folder\name<TAB>type name<TAB>data length<TAB>verdict", the verdict being
// "converted", "skipped" (not text) or "error: " and the inconsistency.
// Folder and name are their bytes as stored, as they are in output paths.
std::string listingLine(const CalculatorTable& table, const CalculatorVariable& variable);

}  // namespace vel2lis
