/*
 * Draws the parts of the console that frame a conversion, with byte counts formatted by
 * consoleNumber between fixed texts.
 */
#include "convert/console_lines.hpp"

#include "convert/messages.hpp"
#include "convert/text_forms.hpp"

namespace vel2lis {

namespace {

struct ColourLevel {
  int red, green, blue;
};

// Indexed by slot number less one, so slot 3 takes {63, 0, 0}; setSlotColours reads exactly six
// entries.
constexpr ColourLevel kSlotLevels[] = {
    {0, 48, 0}, {48, 48, 0}, {63, 0, 0}, {31, 48, 63}, {48, 31, 63}, {48, 48, 48},
};

}  // namespace

void setSlotColours(Console& console) {
  for (int slot = 1; slot <= 6; ++slot) {
    const ColourLevel& level = kSlotLevels[slot - 1];
    console.setColourLevel(slot, level.red, level.green, level.blue);
  }
}

void writeStartLine(Console& console, std::string_view shownName, std::int64_t inputLength, NameGlyphs glyphs) {
  std::string start(text::consoleStart);
  start += shownName;
  start += text::consoleStartDots;
  // The fixed words around the name go through the same call as the name.
  if (glyphs == NameGlyphs::utf8) {
    console.writeNameText(start);
  } else {
    console.writeText(start);
  }
  console.writeText(consoleNumber(inputLength));
  console.writeLine(text::octets);
}

std::string writeDoneLine(Console& console, std::int64_t outputSize) {
  const std::string size = consoleNumber(outputSize);
  console.selectSlot(text::slotNormal);
  console.writeText(text::consoleDone);
  console.writeText(size);
  console.writeLine(text::octets);
  // Built from the same size string as the drawn line, so both agree.
  return std::string(text::consoleDone) + size + std::string(text::octets);
}

}  // namespace vel2lis
