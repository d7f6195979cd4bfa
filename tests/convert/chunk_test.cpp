// The kinds of notice of a chunk: each kept once for as many notices as
// give it, with the glyphs of its own text, and told apart by slot,
// once-flag and text whatever their texts share.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "convert/chunk.hpp"
#include "console/cp437.hpp"

namespace vel2lis {
namespace {

std::string glyphsOf(std::string_view text) {
  std::string glyphs;
  appendGlyphs(glyphs, text);
  return glyphs;
}

TEST(NoticeKinds, GlyphsOfEveryClassComeOutAsEncodedAlone) {
  static constexpr std::string_view kTexts[] = {
      "Code de format #x non-reconnu!",  // plain bytes
      "Des marque-pages ont \x82t\x82 supprim\x82s.",  // accented letters
      "\x01\x1F\x7F",  // controls and the house
      "\xB3\xC4\xDA\xFF",  // box drawing, the last byte
      "",
  };
  NoticeKinds kinds;
  for (int round = 0; round < 2; ++round) {
    for (const std::string_view text : kTexts) {
      const NoticeKind& kind = kinds[kinds.indexOf(3, text, kEveryTime, true)];
      EXPECT_EQ(kinds.glyphsOf(kind), glyphsOf(text)) << text;
      EXPECT_EQ(kind.text.data(), text.data());
      EXPECT_EQ(kind.slot, 3);
    }
  }
}

TEST(NoticeKinds, ANoticeGivenAgainIsTheSameKind) {
  static constexpr std::string_view kText = "Les liens hypertextes (#L) ne sont pas support\x82s.";
  NoticeKinds kinds;
  const std::uint32_t first = kinds.indexOf(2, kText, 1, false);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(kinds.indexOf(2, kText, 1, false), first);
  EXPECT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[first].onceFlag, 1);
  EXPECT_TRUE(kinds.glyphsOf(kinds[first]).empty());  // none asked for
}

// Kinds known by where their texts stand: texts that take the same place,
// one text's start with two lengths, the same text in two slots or with
// two flags, each still come back as themselves.
TEST(NoticeKinds, KindsSharingAPlaceOrAStartStayApart) {
  std::string storage(4096, 'a');
  for (std::size_t i = 0; i < storage.size(); i += 3) storage[i] = '\x82';
  NoticeKinds kinds;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t at = 0; at < storage.size() - 40; at += 256) {
      for (const std::size_t length : {std::size_t{40}, std::size_t{7}}) {
        for (const int slot : {1, 3}) {
          for (const std::uint8_t flag : {std::uint8_t{0}, kEveryTime}) {
            const std::string_view text = std::string_view(storage).substr(at, length);
            const NoticeKind& kind = kinds[kinds.indexOf(slot, text, flag, true)];
            ASSERT_EQ(kind.text.data(), text.data());
            ASSERT_EQ(kind.text.size(), length);
            ASSERT_EQ(kind.slot, slot);
            ASSERT_EQ(kind.onceFlag, flag);
            ASSERT_EQ(kinds.glyphsOf(kind), glyphsOf(text)) << at << ", " << length;
          }
        }
      }
    }
  }
}

// Kinds added later leave the glyphs of those before where they were.
TEST(NoticeKinds, EarlierKindsKeepTheirGlyphsAsMoreAreAdded) {
  std::string storage(64 * 1024, '\xC4');
  NoticeKinds kinds;
  const std::uint32_t first = kinds.indexOf(1, std::string_view(storage).substr(0, 5), kEveryTime, true);
  for (std::size_t at = 8; at + 100 < storage.size(); at += 104) {
    kinds.indexOf(1, std::string_view(storage).substr(at, 100), kEveryTime, true);
  }
  EXPECT_GT(kinds.size(), 500u);
  EXPECT_EQ(kinds.glyphsOf(kinds[first]), glyphsOf(std::string_view(storage).substr(0, 5)));
}

TEST(NoticeKinds, ClearedKindsAreKeptAfresh) {
  static constexpr std::string_view kText = "\x82t\x82";
  NoticeKinds kinds;
  kinds.indexOf(1, "abc", kEveryTime, true);
  kinds.indexOf(1, kText, kEveryTime, true);
  kinds.clear();
  EXPECT_EQ(kinds.size(), 0u);
  EXPECT_EQ(kinds.indexOf(3, kText, kEveryTime, true), 0u);
  EXPECT_EQ(kinds.glyphsOf(kinds[0]), glyphsOf(kText));
  EXPECT_EQ(kinds[0].slot, 3);
}

}  // namespace
}  // namespace vel2lis
