// Builds TI-89 / TI-92 Plus text-variable files: the 90-byte header, the
// text, its closing zero byte, the type tag and the checksum.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vel2lis::testkit {

inline constexpr std::string_view ti89Signature = "**TI89**";
inline constexpr std::string_view ti92PlusSignature = "**TI92P*";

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

}  // namespace vel2lis::testkit
