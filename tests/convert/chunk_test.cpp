// The glyphs of a chunk's notices: encoded once for as many notices as show
// the same text, and always those of the text asked for.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "convert/chunk.hpp"
#include "platform/cp437.hpp"

namespace vel2lis {
namespace {

std::string glyphsOf(std::string_view text) {
  std::string glyphs;
  appendGlyphs(glyphs, text);
  return glyphs;
}

std::string_view lookUp(NoticeGlyphs& glyphs, std::string_view text) {
  std::uint32_t length = 0;
  const std::size_t start = glyphs.glyphsOf(text, length);
  return glyphs.bytes().substr(start, length);
}

TEST(NoticeGlyphs, TextsOfEveryGlyphClassComeOutAsEncodedAlone) {
  static constexpr std::string_view kTexts[] = {
      "Code de format #x non-reconnu!",  // plain bytes
      "Des marque-pages ont \x82t\x82 supprim\x82s.",  // accented letters
      "\x01\x1F\x7F",  // controls and the house
      "\xB3\xC4\xDA\xFF",  // box drawing, the last byte
      "",
  };
  NoticeGlyphs glyphs;
  for (int round = 0; round < 2; ++round) {
    for (const std::string_view text : kTexts) EXPECT_EQ(lookUp(glyphs, text), glyphsOf(text)) << text;
  }
}

TEST(NoticeGlyphs, ATextShownAgainIsNotEncodedAgain) {
  static constexpr std::string_view kText = "Les liens hypertextes (#L) ne sont pas support\x82s.";
  NoticeGlyphs glyphs;
  const std::string_view first = lookUp(glyphs, kText);
  const std::size_t encoded = glyphs.bytes().size();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(lookUp(glyphs, kText).data(), first.data());
  EXPECT_EQ(glyphs.bytes().size(), encoded);
}

// Texts known by where they stand: two that take the same place, or one
// text's start with two lengths, each still give their own glyphs.
TEST(NoticeGlyphs, TextsSharingAPlaceOrAStartGiveTheirOwnGlyphs) {
  std::string storage(4096, 'a');
  for (std::size_t i = 0; i < storage.size(); i += 3) storage[i] = '\x82';
  NoticeGlyphs glyphs;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t at = 0; at < storage.size() - 40; at += 256) {
      for (const std::size_t length : {std::size_t{40}, std::size_t{7}}) {
        const std::string_view text = std::string_view(storage).substr(at, length);
        ASSERT_EQ(lookUp(glyphs, text), glyphsOf(text)) << at << ", " << length;
      }
    }
  }
}

TEST(NoticeGlyphs, ClearedGlyphsAreEncodedAfresh) {
  static constexpr std::string_view kText = "\x82t\x82";
  NoticeGlyphs glyphs;
  lookUp(glyphs, "abc");
  lookUp(glyphs, kText);
  glyphs.clear();
  EXPECT_TRUE(glyphs.bytes().empty());
  EXPECT_EQ(lookUp(glyphs, kText), glyphsOf(kText));
  EXPECT_EQ(glyphs.bytes(), glyphsOf(kText));
}

}  // namespace
}  // namespace vel2lis
