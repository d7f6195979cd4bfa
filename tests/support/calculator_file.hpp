// Builds TI-89 / TI-92 Plus variable files as link software writes them: a
// single text variable (the 90-byte header, the text, its closing zero
// byte, the type tag and the checksum), a single variable of any type, and
// groups of variables in several folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel2lis::testkit {

inline constexpr std::string_view ti89Signature = "**TI89**";
inline constexpr std::string_view ti92PlusSignature = "**TI92P*";

inline constexpr std::uint8_t textType = 0x0B;
inline constexpr std::uint8_t stringType = 0x0C;
inline constexpr std::uint8_t programType = 0x12;

struct CalculatorFileOptions {
  std::string_view signature = ti89Signature;
  std::string_view variableName = "book";
  std::uint16_t cursorOffset = 0;
};

// The text goes in as it is: lines separated by CR, each starting with its
// marker byte (a space for an ordinary line).
std::string calculatorFile(std::string_view text, const CalculatorFileOptions& options = {});

// Plain lines (separated by LF) as calculator text: a space marker before
// each line, CR between lines.
std::string calculatorText(std::string_view plainLines);

struct VariableToWrite {
  std::string folder;
  std::string name;
  std::uint8_t type = textType;
  // A text variable's text (the length, cursor and 00 E0 are added); for
  // any other type the data after its length field, type tag included.
  std::string content;
  std::uint16_t cursorOffset = 0;
  std::uint8_t attribute = 0;
};

struct GroupOptions {
  std::string_view signature = ti89Signature;
  std::string_view defaultFolder = "main";
  std::string_view comment = "made by vel2lis tests";
};

// One variable alone: E = 1, no folder entry, the default folder taken from
// the variable.
std::string singleVariableFile(const VariableToWrite& variable, std::string_view signature = ti89Signature);

// A group: a folder entry wherever the folder changes from the variable
// before, followed by the entries of the variables that come next in it.
std::string groupFile(const std::vector<VariableToWrite>& variables, const GroupOptions& options = {});

// The data of a variable (length field first) and its 16-bit checksum.
std::string variableData(const VariableToWrite& variable);
std::uint16_t checksumOf(std::string_view data);

}  // namespace vel2lis::testkit
