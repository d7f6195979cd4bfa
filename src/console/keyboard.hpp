// The keys the user presses. A key with a character is that one byte; a key
// without one (function and cursor keys) is a zero byte followed by its scan
// code. Keys typed ahead wait until they are read.
#pragma once

#include <cstddef>
#include <string>

namespace vel2lis {

// The longest line the prompt takes; further typed bytes are dropped.
inline constexpr std::size_t maxTypedLine = 255;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key and removes it from the type-ahead. Throws
  // KeysExhausted when no key can ever come, BreakRequest on a break.
  virtual std::string waitKey() = 0;
  // Reads the line the user types after a prompt already on screen, echoing
  // it and moving the cursor to the next line after Enter; at most 255 bytes.
  virtual std::string readLine() = 0;
  // A person at a terminal is there to read a last message.
  virtual bool isTerminal() const noexcept { return false; }
};

}  // namespace vel2lis
