// The code page 437 glyphs, from the one table every screen, transcript and
// message uses: the screen's bytes drawn as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vel2lis {

// The UTF-8 form of the code page 437 glyph of a byte. The bytes below 0x20
// and 0x7F are the pictographs, never control characters; 0x00 is a space.
std::string_view cp437Glyph(unsigned char byte) noexcept;
// Appends the glyphs of bytes as UTF-8; printable ASCII goes as it is.
void appendGlyphs(std::string& out, std::string_view bytes);

// The length of the valid UTF-8 sequence of two to four bytes at the start
// of bytes (no overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t utf8SequenceAt(std::string_view bytes) noexcept;
// For file names, which the system holds as UTF-8: the valid multi-byte
// sequences go as they are, every other byte as its code page 437 glyph.
void appendNameGlyphs(std::string& out, std::string_view bytes);
// The bytes of the character a name starts with: its valid multi-byte
// sequence, or one byte (none for an empty name).
std::size_t nameCharacterAt(std::string_view bytes) noexcept;
// The columns a name takes on screen: one for each of its characters.
std::size_t nameColumns(std::string_view bytes) noexcept;
// The length of a name's start before its last character, to step back
// over that character whole.
std::size_t beforeLastNameCharacter(std::string_view bytes) noexcept;

}  // namespace vel2lis
