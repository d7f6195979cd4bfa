// The lines every front-end draws the same: their text, their slot and how
// a name in UTF-8 takes its columns.
#include "convert/console_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/messages.hpp"
#include "memory_screen.hpp"

namespace vel2lis {
namespace {

using testkit::MemoryScreen;

TEST(ConsoleLines, TheStartLineNamesTheDocumentAndItsLength) {
  MemoryScreen screen;
  writeStartLine(screen, "LIVRE", 1234, NameGlyphs::bytes);
  EXPECT_EQ(screen.screenLines(), std::vector<std::string>{"Conversion de LIVRE... 1234 octets"});
}

TEST(ConsoleLines, AUtf8NameTakesOneColumnACharacterOnlyWhenAskedTo) {
  // 30 two-byte characters: 30 columns as UTF-8, 60 as bytes; the line's
  // other 26 columns then fit in the row only in the first case.
  std::string name;
  for (int i = 0; i < 30; ++i) name += "\xc3\xa9";
  const std::string start = "Conversion de " + name + "...";
  struct Case {
    NameGlyphs glyphs;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {NameGlyphs::utf8, {start + " 123456789 octets"}},
      {NameGlyphs::bytes, {start, " 123456789 octets"}},
  };
  for (const Case& c : cases) {
    MemoryScreen screen;
    writeStartLine(screen, name, 123456789, c.glyphs);
    EXPECT_EQ(screen.screenLines(), c.lines) << static_cast<int>(c.glyphs);
  }
}

TEST(ConsoleLines, TheDoneLineIsInTheNormalSlotAndGivesItsText) {
  MemoryScreen screen;
  screen.selectSlot(text::slotError);
  const std::string done = writeDoneLine(screen, 42);
  ASSERT_EQ(screen.screenLines().size(), 1u);
  EXPECT_EQ(screen.screenLines()[0], done);
  EXPECT_NE(done.find(" 42 octets"), std::string::npos);
  EXPECT_EQ(screen.slotOfRowStartingWith(done), text::slotNormal);
}

TEST(ConsoleLines, SlotColoursGiveEachOfTheSixSlotsItsOwnLevels) {
  MemoryScreen screen;
  setSlotColours(screen);
  ASSERT_EQ(screen.levels.size(), 6u);
  for (std::size_t i = 0; i < screen.levels.size(); ++i) {
    const MemoryScreen::Level& level = screen.levels[i];
    EXPECT_EQ(level.slot, static_cast<int>(i) + 1);
    for (int value : {level.red, level.green, level.blue}) EXPECT_TRUE(value >= 0 && value <= 63) << value;
    for (std::size_t j = 0; j < i; ++j) {
      const MemoryScreen::Level& other = screen.levels[j];
      EXPECT_FALSE(other.red == level.red && other.green == level.green && other.blue == level.blue) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace vel2lis
