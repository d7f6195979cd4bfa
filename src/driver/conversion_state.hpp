// The variables of one program run. Only the first five fields belong to a
// conversion attempt and are cleared when a new attempt begins; the others
// keep their values until they are next written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vel2lis {

struct ConversionState {
  std::int32_t hyperlinkNoticeShown = 0;
  std::int32_t bookmarkNoticeShown = 0;
  std::int32_t layoutNoticeShown = 0;
  // 64-bit: a document over 2 GiB may hold more form feeds than 32 bits count.
  std::int64_t bookmarkCount = 0;
  std::int32_t styleToggle = 0;
  std::string inputName;
  // The line being translated. It views the reader's storage and stays
  // valid until the reader is next asked for anything.
  std::string_view currentLine;
  std::string token;
  std::string outputName;
  std::int32_t position = 0;  // 1-based index into currentLine
  std::int32_t linkStart = 0;
  std::string answer;

  void resetAttempt() noexcept {
    hyperlinkNoticeShown = 0;
    bookmarkNoticeShown = 0;
    layoutNoticeShown = 0;
    bookmarkCount = 0;
    styleToggle = 0;
  }
};

}  // namespace vel2lis
