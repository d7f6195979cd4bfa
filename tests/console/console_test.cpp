// The 80-column wrapping rule and the code page 437 glyphs, on the in-memory
// screen and on the plain transcript that scripts read.
#include <gtest/gtest.h>

#include "printers.hpp"
#include <fcntl.h>
#include <unistd.h>

#include "memory_screen.hpp"
#include "console/stream_io.hpp"
#include "platform/terminal.hpp"
#include "console/transcript_console.hpp"
#include "console/cp437.hpp"
#include "temp_dir.hpp"
#include "platform/descriptor_channel.hpp"

namespace vel2lis {
namespace {

using Lines = std::vector<std::string>;

TEST(Wrapping, TextThatDoesNotFitStartsOnTheNextLine) {
  testkit::MemoryScreen screen;
  screen.writeText(std::string(70, 'a'));
  screen.writeText(std::string(11, 'b'));
  EXPECT_EQ(screen.screenLines(), (Lines{std::string(70, 'a'), std::string(11, 'b')}));
}

TEST(Wrapping, TextThatFitsStaysOnTheLine) {
  testkit::MemoryScreen screen;
  screen.writeText(std::string(70, 'a'));
  screen.writeLine(std::string(10, 'b'));
  screen.writeLine("next");
  EXPECT_EQ(screen.screenLines(), (Lines{std::string(70, 'a') + std::string(10, 'b'), "next"}));
}

TEST(Wrapping, LongTextContinuesAtTheRightEdge) {
  testkit::MemoryScreen screen;
  screen.writeLine(std::string(170, 'x'));
  EXPECT_EQ(screen.screenLines(), (Lines{std::string(80, 'x'), std::string(80, 'x'), std::string(10, 'x')}));
}

TEST(Wrapping, FullLineEndedByWriteLineLeavesNoBlankLine) {
  testkit::MemoryScreen screen;
  screen.writeLine(std::string(80, 'x'));
  screen.writeLine("after");
  EXPECT_EQ(screen.screenLines(), (Lines{std::string(80, 'x'), "after"}));
}

TEST(Wrapping, EchoedTypingWrapsByteByByte) {
  testkit::MemoryScreen screen;
  screen.writeText(std::string(75, 'p'));
  screen.echoTyped("0123456789");
  EXPECT_EQ(screen.screenLines(), (Lines{std::string(75, 'p') + "01234", "56789"}));
}

TEST(Glyphs, ControlBytesArePictographs) {
  EXPECT_EQ(cp437Glyph(0x1A), "\u2192");
  EXPECT_EQ(cp437Glyph(0x0D), "\u266A");
  EXPECT_EQ(cp437Glyph(0x1B), "\u2190");
  EXPECT_EQ(cp437Glyph(0x7F), "\u2302");
  EXPECT_EQ(cp437Glyph(0x00), " ");
  EXPECT_EQ(cp437Glyph('A'), "A");
  EXPECT_EQ(cp437Glyph(0x82), "\u00E9");
  EXPECT_EQ(cp437Glyph(0x85), "\u00E0");
  EXPECT_EQ(cp437Glyph(0x88), "\u00EA");
  EXPECT_EQ(cp437Glyph(0x93), "\u00F4");
  EXPECT_EQ(cp437Glyph(0xB3), "\u2502");
  EXPECT_EQ(cp437Glyph(0xFF), "\u00A0");
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = cp437Glyph(static_cast<unsigned char>(byte));
    ASSERT_FALSE(glyph.empty());
    EXPECT_GE(static_cast<unsigned char>(glyph[0]), 0x20) << byte;  // never a control character
    EXPECT_NE(glyph[0], 0x7F) << byte;
  }
}

// Texts are turned into glyphs eight bytes at a time where they are plain:
// every byte, at every place in a run of plain bytes and next to the
// bytes that bound the plain range, comes out as its own glyph.
TEST(Glyphs, EveryByteAtEveryPlaceOfAPlainRunBecomesItsGlyph) {
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text = "The quick brown fox jumps";
      text.insert(at, 1, static_cast<char>(byte));
      text[(at + 9) % text.size()] = static_cast<char>(at % 2 == 0 ? 0x1F : 0x20);
      std::string expected;
      for (const char c : text) expected += cp437Glyph(static_cast<unsigned char>(c));
      std::string glyphs = "kept ";
      appendGlyphs(glyphs, text);
      ASSERT_EQ(glyphs, "kept " + expected) << "byte " << byte << " at " << at;
    }
  }
}

std::string transcriptOf(void (*draw)(Console&)) {
  testkit::TempDir dir;
  const std::string path = dir.file("out").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    DescriptorChannel channel(fd);
    TranscriptConsole console(channel);
    draw(console);
    console.flush();
  }
  ::close(fd);
  return testkit::readFile(path);
}

// A line drawn from glyphs encoded beforehand puts the same bytes on the
// transcript and leaves the cursor where writing the bytes would: lines
// that fit, that fill the row, that wrap, empty ones, after text on the row.
TEST(Transcript, LinesWithTheirGlyphsGiveTheSameBytesAsTheirBytes) {
  static const std::string kLines[] = {"Code de format #x non-reconnu!", "",
                                       std::string(79, 'a') + "\x82",    std::string(80, 'b'),
                                       std::string(81, 'c') + "\x1A",    "fin \x85 l\x88"};
  static const auto draw = [](Console& console, bool encoded) {
    for (const std::string& line : kLines) {
      for (const char* before : std::initializer_list<const char*>{"", "xy", nullptr}) {
        if (before != nullptr) console.writeText(before);
        std::string glyphs;
        appendGlyphs(glyphs, line);
        if (encoded) {
          console.writeLine(line, glyphs);
        } else {
          console.writeLine(line);
        }
        console.writeText("+");
        console.writeLine("");
      }
    }
  };
  const std::string plain = transcriptOf([](Console& console) { draw(console, false); });
  const std::string encoded = transcriptOf([](Console& console) { draw(console, true); });
  EXPECT_EQ(encoded, plain);
  EXPECT_NE(plain.find("\u00E9"), std::string::npos);
}

TEST(Transcript, PlainUtf8LinesWithoutEscapes) {
  const std::string text = transcriptOf([](Console& console) {
    console.selectSlot(4);
    console.writeText("VELLUMIX ");
    console.writeText("\x1A");
    console.writeLine(" LISORAMA");
    console.writeLine(std::string("d\x82"
                                  "but") +
                      '\0');
  });
  EXPECT_EQ(text, "VELLUMIX \u2192 LISORAMA\nd\u00E9but \n");
}

// A name's valid UTF-8 characters take one column each and are drawn as they
// are; a byte that starts no valid character is drawn as its glyph.
TEST(Wrapping, NamesCountTheirCharactersAsColumns) {
  const std::string text = transcriptOf([](Console& console) {
    console.writeText(std::string(70, 'p'));
    console.writeNameText("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x93\x96.");  // 8 characters
    console.writeNameText("xy");
    console.writeLine("");
    console.writeNameText("caf\xE9 \xC3(\xED\xA0\x80");  // no valid sequence
    console.writeLine("");
    console.writeText(std::string(76, 'q'));
    console.echoTyped(
        "ab\xC3\xA9"
        "cd");
    console.writeLine("");
  });
  EXPECT_EQ(text, std::string(70, 'p') +
                      "\u00E9t\u00E9 \u20AC\U0001F4D6.xy\n"
                      "caf\u0398 \u251C(\u03C6\u00E1\u00C7\n" +
                      std::string(76, 'q') + "ab\u00E9c\nd\n");
}

TEST(Transcript, ClearScreenOnlyEndsAPartLine) {
  const std::string text = transcriptOf([](Console& console) {
    console.clearScreen();
    console.writeText("half");
    console.clearScreen();
    console.writeLine("new");
    console.clearScreen();
    console.writeLine(std::string(85, 'x'));
  });
  EXPECT_EQ(text, "half\nnew\n" + std::string(80, 'x') + "\nxxxxx\n");
}

TEST(TerminalColours, SlotLevelsScaleToTrueColourOrNearest256) {
  EXPECT_EQ(TerminalConsole::colourEscape(true, 63 * 255 / 63, 0, 0, ColourDepth::trueColour), "\x1b[38;2;255;0;0m");
  EXPECT_EQ(TerminalConsole::colourEscape(true, 31 * 255 / 63, 48 * 255 / 63, 255, ColourDepth::trueColour),
            "\x1b[38;2;125;194;255m");
  EXPECT_EQ(TerminalConsole::nearest256(255, 0, 0), 196);
  EXPECT_EQ(TerminalConsole::nearest256(0, 0, 0), 16);
  EXPECT_EQ(TerminalConsole::nearest256(194, 194, 194), 251);  // light grey comes from the grey ramp
  EXPECT_EQ(TerminalConsole::colourEscape(false, 0, 0, 0, ColourDepth::palette256), "\x1b[48;5;16m");
  // NO_COLOR: no colour escape at all, foreground or background.
  EXPECT_EQ(TerminalConsole::colourEscape(true, 255, 0, 0, ColourDepth::none), "");
  EXPECT_EQ(TerminalConsole::colourEscape(false, 0, 0, 0, ColourDepth::none), "");
}

}  // namespace
}  // namespace vel2lis
