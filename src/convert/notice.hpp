#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.hpp"

namespace vel2lis {

// Selects the notice's slot every time; writes its text as a console line
// unless its once-flag says it was already shown in this attempt.
inline void showNotice(Console& console, int slot, std::string_view text, std::int32_t* onceFlag) {
  console.selectSlot(slot);
  if (onceFlag != nullptr && *onceFlag != 0) return;
  console.writeLine(text);
  if (onceFlag != nullptr) *onceFlag = 1;
}

}  // namespace vel2lis
