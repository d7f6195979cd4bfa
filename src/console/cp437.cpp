/*
 * Maps screen bytes to UTF-8 through one table built at start-up, and splits file names into
 * characters. appendGlyphs copies plain ASCII in runs and looks up the rest; appendNameGlyphs lets
 * valid multi-byte sequences through and looks up what is left. utf8SequenceAt decides what counts
 * as a sequence for all the name functions, so drawing, counting columns and stepping back agree
 * on where a character starts.
 */
#include "console/cp437.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace vel2lis {

namespace {

// Indexed by the byte's value, so the order of the entries matters. Every code is below U+10000,
// so one char16_t holds it and three UTF-8 bytes are enough.
constexpr std::array<char16_t, 256> kCp437 = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022', u'\u25D8', u'\u25CB',
    u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C', u'\u25BA', u'\u25C4', u'\u2195', u'\u203C',
    u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8', u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194',
    u'\u25B2', u'\u25BC', u' ',      u'!',      u'"',      u'#',      u'$',      u'%',      u'&',      u'\'',
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',      u'0',      u'1',
    u'2',      u'3',      u'4',      u'5',      u'6',      u'7',      u'8',      u'9',      u':',      u';',
    u'<',      u'=',      u'>',      u'?',      u'@',      u'A',      u'B',      u'C',      u'D',      u'E',
    u'F',      u'G',      u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',      u'X',      u'Y',
    u'Z',      u'[',      u'\\',     u']',      u'^',      u'_',      u'`',      u'a',      u'b',      u'c',
    u'd',      u'e',      u'f',      u'g',      u'h',      u'i',      u'j',      u'k',      u'l',      u'm',
    u'n',      u'o',      u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',
    u'x',      u'y',      u'z',      u'{',      u'|',      u'}',      u'~',      u'\u2302', u'\u00C7', u'\u00FC',
    u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7', u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF',
    u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5', u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2',
    u'\u00FB', u'\u00F9', u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA', u'\u00BF', u'\u2310',
    u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB', u'\u2591', u'\u2592', u'\u2593', u'\u2502',
    u'\u2524', u'\u2561', u'\u2562', u'\u2556', u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C',
    u'\u255B', u'\u2510', u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567', u'\u2568', u'\u2564',
    u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B', u'\u256A', u'\u2518', u'\u250C', u'\u2588',
    u'\u2584', u'\u258C', u'\u2590', u'\u2580', u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3',
    u'\u00B5', u'\u03C4', u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248', u'\u00B0', u'\u2219',
    u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Each glyph encoded once, at start-up, as UTF-8 (at most three bytes).
struct GlyphTable {
  // Glyph i starts at i * 4; lengths[i] tells how many of those four bytes are in use.
  std::array<char, 256 * 4> bytes{};
  std::array<unsigned char, 256> lengths{};

  GlyphTable() {
    for (std::size_t i = 0; i < 256; ++i) {
      const unsigned code = kCp437[i];
      char* out = &bytes[i * 4];
      if (code < 0x80) {
        out[0] = static_cast<char>(code);
        lengths[i] = 1;
      } else if (code < 0x800) {
        // Two bytes carry 11 bits: 0x80 maps to U+00C7, which becomes C3 87.
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        lengths[i] = 2;
      } else {
        // Three bytes carry 16 bits: 0xDB maps to U+2588, which becomes E2 96 88.
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        lengths[i] = 3;
      }
    }
  }
};

// Filled by its constructor during static initialisation, so static initialisers in other source
// files must not count on it yet.
const GlyphTable kGlyphs;

}  // namespace

// The view points into the table and is not zero-terminated; its length must go with it.
std::string_view cp437Glyph(unsigned char byte) noexcept { return {&kGlyphs.bytes[byte * 4u], kGlyphs.lengths[byte]}; }

namespace {

// Bytes from 0x20 to 0x7E are their own glyphs; the run of them at the
// start is measured eight bytes at a time. A byte is one of them when its
// bit 7 is clear and its lower seven bits are at least 0x20 (adding 0x60
// sets bit 7) and not 0x7F (adding 1 sets bit 7); the sums never carry
// into the next byte.
std::size_t plainRun(std::string_view bytes) noexcept {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    // memcpy allows a start at any alignment. The byte order does not matter, since all eight
    // bytes get the same test.
    std::memcpy(&word, bytes.data() + at, 8);
    const std::uint64_t low = word & ~kHigh;  // each byte's lower seven bits: no carry between bytes
    const std::uint64_t atLeast20 = (low + kOnes * 0x60) & kHigh;  // low >= 0x20
    const std::uint64_t is7F = ((low + kOnes) & kHigh);  // low == 0x7F
    // For 0x41 the sums are 0xA1 and 0x42, so it passes. 0x1F gives 0x7F in the first sum and 0x7F
    // gives 0x80 in the second, so both fail; bytes from 0x80 up fail by their own bit 7. One
    // failing byte ends the fast loop, and the loop below finds where in the word it is.
    if (((atLeast20 & ~is7F & ~word) & kHigh) != kHigh) break;
  }
  while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] < 0x7F) ++at;
  return at;
}

}  // namespace

void appendGlyphs(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t plain = plainRun(bytes);
    out.append(bytes.data(), plain);
    bytes.remove_prefix(plain);
    // The run may have taken everything, and front() needs a byte.
    if (bytes.empty()) break;
    // The run stopped here, so this byte is not plain. Taking it makes each round advance even
    // when the run was empty.
    out += cp437Glyph(static_cast<unsigned char>(bytes.front()));
    bytes.remove_prefix(1);
  }
}

std::size_t utf8SequenceAt(std::string_view bytes) noexcept {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A smaller second byte would be an overlong form: E0 9F BF would spell U+07FF, which fits in
    // two bytes.
    if (lead == 0xE0) low = 0xA0;
    // ED A0 and above would spell the surrogates from U+D800 on.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Below F0 90 the code would fit in three bytes.
    if (lead == 0xF0) low = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    // ASCII ends here too, as do stray continuation bytes, so 0 means "treat as a single byte" and
    // not always "invalid".
    return 0;
  }
  // A sequence cut off by the end of the text counts as none, and its bytes are then taken one by
  // one.
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

void appendNameGlyphs(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t sequence = utf8SequenceAt(bytes);
    // After a broken sequence only its first byte is taken, so C3 41 gives the glyph of 0xC3 and
    // then the letter A.
    const std::size_t taken = sequence != 0 ? sequence : 1;
    if (sequence != 0) {
      out.append(bytes.data(), sequence);
    } else {
      out += cp437Glyph(static_cast<unsigned char>(bytes.front()));
    }
    bytes.remove_prefix(taken);
  }
}

std::size_t nameCharacterAt(std::string_view bytes) noexcept {
  if (bytes.empty()) return 0;
  const std::size_t sequence = utf8SequenceAt(bytes);
  return sequence != 0 ? sequence : 1;
}

std::size_t nameColumns(std::string_view bytes) noexcept {
  std::size_t count = 0;
  for (; !bytes.empty(); ++count) bytes.remove_prefix(nameCharacterAt(bytes));
  return count;
}

std::size_t beforeLastNameCharacter(std::string_view bytes) noexcept {
  std::size_t last = 0;
  // Walks from the front so that characters are split just as when drawn. For 61 C3 A9 the starts
  // are 0 and 1, so the result is 1; an empty name or a single character gives 0.
  for (std::size_t at = 0; at < bytes.size(); at += nameCharacterAt(bytes.substr(at))) last = at;
  return last;
}

}  // namespace vel2lis
