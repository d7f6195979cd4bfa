// A line of notice text to be shown in a colour slot, with its code page
// 437 glyphs already encoded as UTF-8.
#pragma once

#include <string_view>

namespace vel2lis {

struct SlottedLine {
  int slot = 0;
  std::string_view text;
  std::string_view glyphs;
};

}  // namespace vel2lis
