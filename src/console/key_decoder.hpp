// Turns the bytes a terminal sends for a key press into the key as DOS knows
// it: a character key is its byte, a cursor or function key is a zero byte
// followed by its scan code. Pure: the bytes come from a source that may say
// "nothing came in time", so every sequence can be tested from a table.
#pragma once

#include <string>

namespace vel2lis {

class KeyBytes {
 public:
  virtual ~KeyBytes() = default;
  // The next byte, waiting at most timeoutMs (-1: as long as it takes);
  // -1 when none came in time.
  virtual int next(int timeoutMs) = 0;
  // Gives a byte back, to be the next one read.
  virtual void putBack(unsigned char byte) = 0;
};

// How long the rest of an escape sequence may take to arrive before the
// Escape is taken as the Escape key.
inline constexpr int escapeSequenceTimeoutMs = 50;

// Reads one key press. A sequence that names no key the program knows gives
// the empty string; an Escape that nothing follows in time is the Escape
// key, and so is a sequence cut short (its bytes are dropped with it).
std::string decodeKey(KeyBytes& bytes);

}  // namespace vel2lis
