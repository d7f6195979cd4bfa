/*
 * Splits a terminal's byte stream into text and escapes and turns both into console calls in the
 * order they came. read gathers text until an ESC, hands it on through flushText, then collects
 * the escape until control can act on it. Unfinished escapes, cut characters and the current
 * colours are kept between calls, so one reader must see the whole stream in order.
 */
#include "console/escape_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace vel2lis {

namespace {

constexpr char kEscape = '\x1b';
// Longer than anything the program sends (the ESC not counted): a runaway
// escape is dropped.
constexpr std::size_t kLongestEscape = 32;

struct Level {
  int red, green, blue;
};

// The console's own palette, in the order of its attribute bits.
constexpr std::array<Level, 16> kConsolePalette{{{0, 0, 0},
                                                 {0, 0, 128},
                                                 {0, 128, 0},
                                                 {0, 128, 128},
                                                 {128, 0, 0},
                                                 {128, 0, 128},
                                                 {128, 128, 0},
                                                 {192, 192, 192},
                                                 {128, 128, 128},
                                                 {0, 0, 255},
                                                 {0, 255, 0},
                                                 {0, 255, 255},
                                                 {255, 0, 0},
                                                 {255, 0, 255},
                                                 {255, 255, 0},
                                                 {255, 255, 255}}};

// Terminals number their first 16 colours with red in bit 0, consoles with
// blue.
int consoleFromTerminalColour(int colour) noexcept {
  // Swaps bits 0 and 2 and keeps green and bright: terminal 9, bright red, becomes 12.
  return (colour & 0b1010) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

// One of the 256 colours of a terminal, as a console colour.
int consoleFromPaletteColour(int colour) noexcept {
  if (colour < 16) return consoleFromTerminalColour(colour);
  if (colour >= 232) {
    // The 24 greys run from 8 to 238 in steps of 10; colour 244 is 128, an exact match for console
    // colour 8.
    const int grey = 8 + 10 * (colour - 232);
    return nearestConsoleColour(grey, grey, grey);
  }
  static constexpr int kCube[] = {0, 95, 135, 175, 215, 255};
  // Colours 16 to 231 are a 6 by 6 by 6 cube with blue changing fastest: 196 gives index 180, so
  // steps 5, 0, 0, which is pure red and console colour 12.
  const int index = colour - 16;
  return nearestConsoleColour(kCube[index / 36], kCube[index / 6 % 6], kCube[index % 6]);
}

// Returns at least one value, so callers may take the first unchecked: an empty text gives 0, and
// "1;;3" gives 1, 0, 3.
std::vector<int> numbers(std::string_view parameters) {
  std::vector<int> values;
  for (;;) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    int value = 0;
    // Without leading digits, or on overflow, from_chars leaves value at 0.
    std::from_chars(parameters.data(), parameters.data() + end, value);
    values.push_back(value);
    if (end == parameters.size()) return values;
    parameters.remove_prefix(end + 1);
  }
}

int firstNumber(std::string_view parameters, int absent) {
  // Zero counts as absent, so both "ESC [ A" and "ESC [ 0 A" move up one row.
  const int value = numbers(parameters).front();
  return value > 0 ? value : absent;
}

// How many bytes at the end of text begin a character that is not whole.
std::size_t cutCharacterLength(std::string_view text) noexcept {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    // A continuation byte: its lead byte is further back.
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // Text ending in E2 96 stops at E2 with back 2 and length 3, so two bytes are held back.
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

int nearestConsoleColour(int red, int green, int blue) noexcept {
  int best = 0;
  int bestDistance = -1;
  for (int colour = 0; colour < 16; ++colour) {
    const Level& level = kConsolePalette[static_cast<std::size_t>(colour)];
    const int distance = (level.red - red) * (level.red - red) + (level.green - green) * (level.green - green) +
                         (level.blue - blue) * (level.blue - blue);
    // A strict comparison, so on a tie the lower colour number wins.
    if (bestDistance < 0 || distance < bestDistance) {
      best = colour;
      bestDistance = distance;
    }
  }
  return best;
}

void EscapeReader::read(std::string_view bytes) {
  for (const char byte : bytes) {
    if (!inEscape_) {
      if (byte == kEscape) {
        // Text before the escape must go out first, or it would be drawn with the new colour or at
        // the new place.
        flushText();
        inEscape_ = true;
        escape_.clear();
      } else {
        text_ += byte;
      }
      continue;
    }
    escape_ += byte;
    const bool introduced = escape_.front() == '[';
    // The size test is needed because "[" itself lies in the range of final bytes.
    const bool ended = escape_.size() > 1 && byte >= 0x40 && byte <= 0x7E;
    // An escape that does not begin with "[" is dropped after this one byte, and the bytes that
    // follow count as text again.
    if (!introduced || ended || escape_.size() >= kLongestEscape) {
      if (introduced && ended) control(escape_);
      inEscape_ = false;
    }
  }
  flushText();
}

void EscapeReader::flushText() {
  const std::size_t cut = cutCharacterLength(text_);
  // Nothing to send, or only the start of a character, which waits in text_ for its other bytes.
  if (text_.size() == cut) return;
  calls_.text(std::string_view(text_).substr(0, text_.size() - cut));
  text_.erase(0, text_.size() - cut);
}

// sequence: "[", the parameters, the final byte.
void EscapeReader::control(std::string_view sequence) {
  const char final = sequence.back();
  const std::string_view parameters = sequence.substr(1, sequence.size() - 2);
  switch (final) {
    case 'm': selectGraphics(parameters); break;
    case 'A': calls_.cursorUp(firstNumber(parameters, 1)); break;
    case 'C': calls_.cursorForward(firstNumber(parameters, 1)); break;
    // Back is forward by a negative count.
    case 'D': calls_.cursorForward(-firstNumber(parameters, 1)); break;
    case 'H': {
      const std::vector<int> place = numbers(parameters);
      // Missing or zero numbers mean 1, so a bare "H" goes to the top left.
      calls_.cursorTo(std::max(place[0], 1), place.size() > 1 ? std::max(place[1], 1) : 1);
      break;
    }
    case 'J': calls_.erase(parameters == "2" ? EraseArea::wholeScreen : EraseArea::belowCursor); break;
    case 'K': calls_.erase(EraseArea::restOfRow); break;
    case 'h':
    case 'l':
      if (parameters == "?1049") calls_.alternateScreen(final == 'h');
      break;
    default: break;  // nothing the program sends
  }
}

void EscapeReader::selectGraphics(std::string_view parameters) {
  // Empty parameters arrive as a single 0, so a bare "m" resets both colours.
  const std::vector<int> values = numbers(parameters);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int value = values[i];
    if (value == 0) foreground_ = background_ = kConsoleOwnColour;
    if (value == 39) foreground_ = kConsoleOwnColour;
    if (value == 49) background_ = kConsoleOwnColour;
    if (value != 38 && value != 48) continue;
    int& layer = value == 38 ? foreground_ : background_;
    if (i + 2 < values.size() && values[i + 1] == 5) {
      layer = consoleFromPaletteColour(values[i + 2] & 0xFF);
      // Skips the colour's own numbers, which would otherwise be read as codes: in "38;5;0" the 0
      // would reset both layers.
      i += 2;
    } else if (i + 4 < values.size() && values[i + 1] == 2) {
      layer = nearestConsoleColour(values[i + 2], values[i + 3], values[i + 4]);
      i += 4;
    }
  }
  // Sent once after all the codes, always as a pair, so a change to one layer repeats the other.
  calls_.colours(foreground_, background_);
}

}  // namespace vel2lis
