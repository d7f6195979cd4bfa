#include "console/key_decoder.hpp"

namespace vel2lis {

namespace {

constexpr int kEscape = 0x1B;
constexpr int kDelete = 0x7F;
constexpr int kTimeout = escapeSequenceTimeoutMs;

std::string scanKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
std::string escapeKey() { return std::string(1, static_cast<char>(kEscape)); }

// The DOS scan code of a letter ending a cursor-key sequence, or 0.
int scanOfFinalLetter(int letter) {
  switch (letter) {
    case 'A': return 0x48;
    case 'B': return 0x50;
    case 'C': return 0x4D;
    case 'D': return 0x4B;
    case 'H': return 0x47;
    case 'F': return 0x4F;
    case 'P': return 0x3B;
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    default: return 0;
  }
}

// The DOS scan code of a "CSI n ~" key, or 0.
int scanOfTildeNumber(int n) {
  switch (n) {
    case 1:
    case 7: return 0x47;
    case 2: return 0x52;
    case 3: return 0x53;
    case 4:
    case 8: return 0x4F;
    case 5: return 0x49;
    case 6: return 0x51;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return 0x3B + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return 0x40 + (n - 17);
    case 23: return 0x85;
    case 24: return 0x86;
    default: return 0;
  }
}

// The parameters and final byte of "ESC [ ..." or "ESC O ...": only the
// first number counts (the others are modifiers such as Shift or Ctrl).
std::string decodeParameters(KeyBytes& bytes) {
  int first = 0;
  bool inFirst = true;
  for (;;) {
    const int byte = bytes.next(kTimeout);
    if (byte < 0) return escapeKey();
    if (byte >= '0' && byte <= '9') {
      if (inFirst && first < 1000) first = first * 10 + (byte - '0');
      continue;
    }
    if (byte == ';') {
      inFirst = false;
      continue;
    }
    const int scan = byte == '~' ? scanOfTildeNumber(first) : scanOfFinalLetter(byte);
    return scan != 0 ? scanKey(scan) : std::string();
  }
}

// The Linux console's F1 to F5: ESC [ [ A to E.
std::string decodeLinuxFunctionKey(KeyBytes& bytes) {
  const int letter = bytes.next(kTimeout);
  if (letter < 0) return escapeKey();
  if (letter >= 'A' && letter <= 'E') return scanKey(0x3B + (letter - 'A'));
  return {};
}

// After an Escape: a cursor or function key sequence, or the Escape key
// itself, whose following byte (Alt and a letter) is the next key.
std::string decodeEscape(KeyBytes& bytes) {
  const int introducer = bytes.next(kTimeout);
  if (introducer != '[' && introducer != 'O') {
    if (introducer >= 0) bytes.putBack(static_cast<unsigned char>(introducer));
    return escapeKey();
  }
  if (introducer == '[') {
    const int next = bytes.next(kTimeout);
    if (next < 0) return escapeKey();
    if (next == '[') return decodeLinuxFunctionKey(bytes);
    bytes.putBack(static_cast<unsigned char>(next));
  }
  return decodeParameters(bytes);
}

}  // namespace

std::string decodeKey(KeyBytes& bytes) {
  const int byte = bytes.next(-1);
  if (byte < 0) return {};
  if (byte == kEscape) return decodeEscape(bytes);
  if (byte == kDelete) return std::string(1, '\b');  // Backspace, as DOS knows it
  return std::string(1, static_cast<char>(byte));
}

}  // namespace vel2lis
