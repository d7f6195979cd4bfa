#include "web/page_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/page_files.hpp"
#include "web/page_conversion.hpp"
#include "document_generator.hpp"
#include "memory_screen.hpp"

namespace vel2lis {
namespace {

TEST(Crc32, KnownValuesAndCarriedOverPieces) {
  const auto crc = [](std::string_view bytes) { return carryCrc32(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu; };
  EXPECT_EQ(crc(""), 0u);
  EXPECT_EQ(crc("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  const std::string text = std::string(
      "Conversion termin\x82"
      "e! \xFF\x00\x01 octets",
      31);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::uint32_t carried = carryCrc32(carryCrc32(0xFFFFFFFFu, text.substr(0, cut)), text.substr(cut));
    EXPECT_EQ(carried ^ 0xFFFFFFFFu, crc(text)) << cut;
  }
}

// The table-driven steps against the CRC taken one bit at a time, over
// bytes of every value and at every alignment of a cut.
TEST(Crc32, MatchesTheBitwiseDefinitionOverLongRuns) {
  const auto bitwise = [](std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
      crc ^= static_cast<unsigned char>(c);
      for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
  };
  std::string bytes(4099, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  const std::uint32_t expected = bitwise(bytes);
  for (std::size_t cut = 0; cut <= 40; ++cut) {
    const std::string_view all(bytes);
    const std::uint32_t carried = carryCrc32(carryCrc32(0xFFFFFFFFu, all.substr(0, cut)), all.substr(cut));
    EXPECT_EQ(carried ^ 0xFFFFFFFFu, expected) << cut;
  }
  EXPECT_EQ(carryCrc32(0xFFFFFFFFu, bytes.substr(1, 4000)) ^ 0xFFFFFFFFu, bitwise(bytes.substr(1, 4000)));
}

TEST(PageOutput, KeepsEverythingWithoutAHandOff) {
  PageOutput output(0, {});
  output.append("abc");
  output.append("def");
  output.finish();
  EXPECT_EQ(output.keptBytes(), "abcdef");
  EXPECT_EQ(output.size(), 6);
  EXPECT_EQ(output.crc32(), carryCrc32(0xFFFFFFFFu, "abcdef") ^ 0xFFFFFFFFu);
}

// A document large enough to be handed off in several pieces gives, piece
// after piece, the bytes a conversion that keeps them gives, whether or not
// the CRC-32s are taken on the way.
TEST(PageOutput, HandedOffPiecesMakeTheSameFiles) {
  const std::string document = bench::makeDocument(10'000'000, bench::worstPieceShare);
  testkit::FixedClock clock({2026, 3, 7, 14, 5, 9, 20});
  HeldDocument held(document);
  const PageResult kept = convertOnPage("BIG.9XT", held, {}, clock);
  ASSERT_TRUE(kept.converted);
  for (const bool takeCrc32 : {true, false}) {
    PageOptions options;
    options.takeCrc32 = takeCrc32;
    std::vector<std::string> pieces(2);
    std::size_t largest = 0;
    const PageResult handed =
        convertOnPage("BIG.9XT", held, options, clock, {}, [&](int index, std::string_view piece) {
          pieces.at(static_cast<std::size_t>(index)) += piece;
          largest = std::max(largest, piece.size());
        });
    ASSERT_EQ(handed.files.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(handed.files[i].bytes.empty());
      EXPECT_EQ(pieces[i], kept.files[i].bytes) << takeCrc32;
      EXPECT_EQ(handed.files[i].size, static_cast<std::int64_t>(kept.files[i].bytes.size()));
      const std::uint32_t crc = carryCrc32(0xFFFFFFFFu, kept.files[i].bytes) ^ 0xFFFFFFFFu;
      EXPECT_EQ(handed.files[i].crc32, takeCrc32 ? crc : 0u);
    }
    EXPECT_LE(largest, 4u * 1024 * 1024);
  }
  EXPECT_GT(kept.files[0].bytes.size(), 8u * 1024 * 1024);
}

}  // namespace
}  // namespace vel2lis
