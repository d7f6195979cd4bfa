// What every front-end draws the same on its console: the slots' colours and
// the lines that start and end a conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace vel2lis {

// Slots 1 to 6 take green, yellow, red, light blue, violet and light grey.
void setSlotColours(Console& console);

// How a name is drawn: as the bytes it is, or with each UTF-8 character in
// one column (names the system keeps as UTF-8).
enum class NameGlyphs { bytes, utf8 };
// The start line: the name and the input's length.
void writeStartLine(Console& console, std::string_view shownName, std::int64_t inputLength, NameGlyphs glyphs);
// The done line with the output's size, in the normal slot; gives its text.
std::string writeDoneLine(Console& console, std::int64_t outputSize);

}  // namespace vel2lis
