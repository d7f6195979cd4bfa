// A keyboard fed by a stream of bytes (standard input when it is not a
// terminal, or a script in tests): each byte is one key, a zero byte and
// the byte after it are one key without character, and a line runs up to
// LF or CR.
#pragma once

#include "console/console.hpp"
#include "console/keyboard.hpp"

namespace vel2lis {

class ByteKeyboard : public Keyboard {
 public:
  explicit ByteKeyboard(Console& echo) : echo_(echo) {}

  std::string waitKey() override;
  std::string readLine() override;

 protected:
  // The next byte of the stream, or -1 at its end.
  virtual int nextByte() = 0;

 private:
  Console& echo_;
};

}  // namespace vel2lis
