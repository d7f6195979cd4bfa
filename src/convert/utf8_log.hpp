// The log as tools on Linux read it (--log-utf8): UTF-8 text with LF line
// ends. Bytes above 0x7F become their code page 437 glyphs, as iconv -f
// CP437 -t UTF-8 makes them, but for those that already form valid UTF-8 (a
// file name's own characters), which stay as they are; a CR before an LF
// goes; every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace vel2lis {

class Utf8LogText {
 public:
  // The UTF-8 form of the next piece of the log. A CR or the start of a
  // multi-byte character that ends a piece waits for the next piece.
  std::string converted(std::string_view cp437);
  // What is still held at the end of the log.
  std::string finish();

 private:
  std::string held_;
};

}  // namespace vel2lis
