/*
 * Checks page output in both modes: kept in memory when no callback is given, and passed to a
 * callback piece by piece when one is. The larger test converts one document both ways and uses
 * the kept result as the reference.
 */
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

TEST(PageOutput, KeepsEverythingWithoutAHandOff) {
  PageOutput output(0, {});
  output.append("abc");
  output.append("def");
  output.finish();
  EXPECT_EQ(output.keptBytes(), "abcdef");
  EXPECT_EQ(output.size(), 6);
}

// A document large enough to be handed off in several pieces gives, piece
// after piece, the bytes a conversion that keeps them gives.
TEST(PageOutput, HandedOffPiecesMakeTheSameFiles) {
  const std::string document = bench::makeDocument(10'000'000, bench::worstPieceShare);
  testkit::FixedClock clock({2026, 3, 7, 14, 5, 9, 20});
  HeldDocument held(document);
  const PageResult kept = convertOnPage("BIG.9XT", held, {}, clock);
  ASSERT_TRUE(kept.converted);
  std::vector<std::string> pieces(2);
  std::size_t largest = 0;
  const PageResult handed = convertOnPage("BIG.9XT", held, {}, clock, {}, [&](int index, std::string_view piece) {
    // The index tells which output file a piece belongs to; at() throws if it falls outside the
    // two slots.
    pieces.at(static_cast<std::size_t>(index)) += piece;
    largest = std::max(largest, piece.size());
  });
  ASSERT_EQ(handed.files.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Handed-off bytes are not held in the result as well, yet size still reports the file's full
    // length.
    EXPECT_TRUE(handed.files[i].bytes.empty());
    EXPECT_EQ(pieces[i], kept.files[i].bytes);
    EXPECT_EQ(handed.files[i].size, static_cast<std::int64_t>(kept.files[i].bytes.size()));
  }
  EXPECT_LE(largest, 4u * 1024 * 1024);
  // With pieces capped at 4 MiB, a first file above 8 MiB must have arrived in at least three, so
  // the comparison really covers joining.
  EXPECT_GT(kept.files[0].bytes.size(), 8u * 1024 * 1024);
}

}  // namespace
}  // namespace vel2lis
