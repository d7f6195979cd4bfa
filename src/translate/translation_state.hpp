// What translation reads and writes of a program run: the line being
// translated, the scan position, the token, the once-flags of the notices
// and the counts. The first five fields belong to a conversion attempt and
// are cleared when a new attempt begins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vel2lis {

struct TranslationState {
  std::int32_t hyperlinkNoticeShown = 0;
  std::int32_t bookmarkNoticeShown = 0;
  std::int32_t layoutNoticeShown = 0;
  // 64-bit: a document over 2 GiB may hold more form feeds than 32 bits count.
  std::int64_t bookmarkCount = 0;
  std::int32_t styleToggle = 0;
  // The line being translated. It views the reader's storage and stays
  // valid until the reader is next asked for anything.
  std::string_view currentLine;
  std::string token;
  std::int32_t position = 0;  // 1-based index into currentLine
  std::int32_t linkStart = 0;

  // Every notice that is shown once an attempt: whoever keeps the flags
  // elsewhere names them by their place in this list.
  static constexpr std::int32_t TranslationState::*onceFlags[] = {&TranslationState::hyperlinkNoticeShown,
                                                                  &TranslationState::bookmarkNoticeShown,
                                                                  &TranslationState::layoutNoticeShown};

  void resetAttempt() noexcept {
    for (const auto flag : onceFlags) this->*flag = 0;
    bookmarkCount = 0;
    styleToggle = 0;
  }
};

}  // namespace vel2lis
