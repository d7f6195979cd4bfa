#include "calculator_file.hpp"

namespace vel2lis::testkit {

namespace {

void putLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putPadded(std::string& out, std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, '\0');
  out += field;
}

}  // namespace

std::string calculatorFile(std::string_view text, const CalculatorFileOptions& options) {
  std::string variable;  // size field, cursor, text, zero, type tag
  const auto variableSize = static_cast<std::uint32_t>(2 + text.size() + 2);
  variable += static_cast<char>((variableSize >> 8) & 0xFF);
  variable += static_cast<char>(variableSize & 0xFF);
  variable += static_cast<char>((options.cursorOffset >> 8) & 0xFF);
  variable += static_cast<char>(options.cursorOffset & 0xFF);
  variable += text;
  variable += '\0';
  variable += '\xE0';
  std::uint32_t checksum = 0;
  for (const char byte : variable) checksum += static_cast<unsigned char>(byte);

  std::string file;
  putPadded(file, options.signature, 8);
  file += std::string{'\x01', '\x00'};
  putPadded(file, "main", 8);
  putPadded(file, "made by vel2lis tests", 40);
  putLittle(file, 1, 2);
  putLittle(file, 0x52, 4);
  putPadded(file, options.variableName, 8);
  file += '\x0B';  // text variable
  file += '\x00';
  putLittle(file, 0, 2);
  const auto fileSize = static_cast<std::uint32_t>(86 + variable.size() + 2);
  putLittle(file, fileSize, 4);
  file += std::string{'\xA5', '\x5A'};
  putLittle(file, 0, 4);
  file += variable;
  putLittle(file, checksum & 0xFFFF, 2);
  return file;
}

std::string calculatorText(std::string_view plainLines) {
  std::string text;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = plainLines.find('\n', start);
    if (start > 0) text += '\r';
    text += ' ';
    text += plainLines.substr(start, stop - start);
    if (stop == plainLines.npos || stop + 1 == plainLines.size()) break;
    start = stop + 1;
  }
  return text;
}

}  // namespace vel2lis::testkit
