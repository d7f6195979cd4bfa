// The glyph table against the system's own code page 437 converter, for
// every byte above ASCII: one wrong entry would draw a wrong letter in every
// screen, transcript and message that holds that byte.
#include "console/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

namespace vel2lis {
namespace {

// The bytes as iconv converts them from code page 437 to UTF-8.
std::string iconvToUtf8(const std::string& bytes) {
  const iconv_t converter = ::iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "(no CP437 converter: errno " + std::to_string(errno) + ")";
  std::string in = bytes;
  std::string out(bytes.size() * 4, '\0');
  char* from = in.data();
  std::size_t fromLeft = in.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  const std::size_t converted = ::iconv(converter, &from, &fromLeft, &to, &toLeft);
  ::iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1) || fromLeft != 0) return "(iconv failed)";
  out.resize(out.size() - toLeft);
  return out;
}

TEST(Cp437, EveryHighByteIsTheGlyphTheSystemGivesIt) {
  std::string all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(std::string(cp437Glyph(static_cast<unsigned char>(byte))), iconvToUtf8(one))
        << "byte 0x" << std::hex << byte;
    all += one;
  }
  std::string drawn;
  appendGlyphs(drawn, all);
  EXPECT_EQ(drawn, iconvToUtf8(all));
}

}  // namespace
}  // namespace vel2lis
