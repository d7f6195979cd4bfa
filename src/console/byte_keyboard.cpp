/*
 * Turns a byte stream into keys and typed lines. Both methods flush the console first, so that a
 * prompt it holds back shows before the wait.
 */
#include "console/byte_keyboard.hpp"

#include "base/failure.hpp"

namespace vel2lis {

std::string ByteKeyboard::waitKey() {
  echo_.flush();
  const int first = nextByte();
  if (first < 0) throw KeysExhausted();
  std::string key(1, static_cast<char>(first));
  if (first == 0) {
    const int scanCode = nextByte();
    if (scanCode >= 0) key += static_cast<char>(scanCode);
  }
  return key;
}

std::string ByteKeyboard::readLine() {
  echo_.flush();
  std::string line;
  for (int byte = nextByte(); byte >= 0 && byte != '\n' && byte != '\r'; byte = nextByte()) {
    // Bytes past the limit are still read, so they cannot turn up as later keys.
    if (line.size() < maxTypedLine) line += static_cast<char>(byte);
  }
  echo_.echoTyped(line);
  echo_.writeLine("");
  return line;
}

}  // namespace vel2lis
