// The log in UTF-8: code page 437 glyphs and line ends, however the
// records are cut into pieces.
#include <gtest/gtest.h>

#include "convert/utf8_log.hpp"

namespace vel2lis {
namespace {

TEST(Utf8Log, GlyphsAndLineEndsAcrossPieces) {
  const std::string log =
      "d\x82"
      "but\r\n\tA\rB caf\xC3\xA9 \xE2\x82\xAC \xC3(\r\n\xFE\xE2\x82\r";
  const std::string expected = "d\u00e9but\n\tA\rB caf\u00e9 \u20ac \u251c(\n\u25a0\u0393\u00e9\r";
  for (std::size_t cut = 0; cut <= log.size(); ++cut) {
    for (std::size_t second = cut; second <= log.size(); ++second) {
      Utf8LogText text;
      std::string out = text.converted(std::string_view(log).substr(0, cut));
      out += text.converted(std::string_view(log).substr(cut, second - cut));
      out += text.converted(std::string_view(log).substr(second));
      out += text.finish();
      ASSERT_EQ(out, expected) << cut << " " << second;
      EXPECT_EQ(text.finish(), "");
    }
  }
}

}  // namespace
}  // namespace vel2lis
