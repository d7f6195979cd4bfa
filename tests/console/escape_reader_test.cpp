// The screen's escapes and glyphs turned into the calls of a console that
// takes no escapes: each sequence the program sends, cut anywhere, and the
// nearest of the console's 16 colours.
#include "console/escape_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal_screen.hpp"

namespace vel2lis {
namespace {

using Calls = std::vector<std::string>;

class RecordedCalls final : public ConsoleCalls {
 public:
  Calls calls;

  void text(std::string_view utf8) override { calls.push_back("text " + std::string(utf8)); }
  void colours(int foreground, int background) override {
    calls.push_back("colours " + std::to_string(foreground) + " " + std::to_string(background));
  }
  void cursorUp(int rows) override { calls.push_back("up " + std::to_string(rows)); }
  void cursorForward(int columns) override { calls.push_back("forward " + std::to_string(columns)); }
  void cursorTo(int row, int column) override {
    calls.push_back("to " + std::to_string(row) + "," + std::to_string(column));
  }
  void erase(EraseArea area) override {
    calls.push_back(area == EraseArea::wholeScreen ? "erase screen"
                    : area == EraseArea::restOfRow ? "erase row"
                                                   : "erase below");
  }
  void alternateScreen(bool shown) override { calls.push_back(shown ? "screen shown" : "screen left"); }
};

Calls callsOf(std::string_view bytes) {
  RecordedCalls recorded;
  EscapeReader reader(recorded);
  reader.read(bytes);
  return recorded.calls;
}

struct ReadCase {
  const char* what;
  std::string bytes;
  Calls calls;
};

TEST(EscapeReader, EachSequenceTheProgramSendsBecomesItsCall) {
  const ReadCase cases[] = {
      {"screen entered", "\x1b[?1049h\x1b[?25h", {"screen shown"}},
      {"screen left", "\x1b[?25h\x1b[?1049l", {"screen left"}},
      {"cleared", "\x1b[48;5;16m\x1b[2J\x1b[H", {"colours -1 0", "erase screen", "to 1,1"}},
      {"a frame's moves", "\x1b[5;12H\x1b[7H\x1b[3D\x1b[D", {"to 5,12", "to 7,1", "forward -3", "forward -1"}},
      {"edit redrawn", "\x1b[2A\r\x1b[12C\x1b[Jab", {"up 2", "text \r", "forward 12", "erase below", "text ab"}},
      {"a bare move is one step", "\x1b[A\x1b[C", {"up 1", "forward 1"}},
      {"progress line cleared", "\r\x1b[K50%", {"text \r", "erase row", "text 50%"}},
      {"colour reset", "\x1b[0m", {"colours -1 -1"}},
      {"true colour", "\x1b[38;2;255;0;0m", {"colours 12 -1"}},
      {"both layers in one", "\x1b[38;2;0;0;128;48;2;192;192;192m", {"colours 1 7"}},
      {"glyphs and line ends pass as they are", "\xe2\x98\xba A\r\n\b \b", {"text \xe2\x98\xba A\r\n\b \b"}},
      {"an escape the program never sends is dropped",
       "a\x1b[5nb\x1b"
       "7c",
       {"text a", "text b", "text c"}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(callsOf(c.bytes), c.calls) << c.what;
}

TEST(EscapeReader, ColoursLastUntilReset) {
  EXPECT_EQ(callsOf("\x1b[38;5;196mA\x1b[48;5;16mB\x1b[39mC\x1b[0m"),
            (Calls{"colours 12 -1", "text A", "colours 12 0", "text B", "colours -1 0", "text C", "colours -1 -1"}));
}

// Writes end wherever the screen's buffer filled: inside an escape or a
// character. Every cut gives the calls of the whole, text joined.
TEST(EscapeReader, AnEscapeOrCharacterCutBetweenWritesIsFinishedByTheNext) {
  const std::string whole = "x\x1b[38;2;0;255;0m\xe2\x96\x88\x1b[3Cy";
  const Calls expected{"text x", "colours 10 -1", "text \xe2\x96\x88", "forward 3", "text y"};
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    RecordedCalls recorded;
    EscapeReader reader(recorded);
    reader.read(std::string_view(whole).substr(0, cut));
    reader.read(std::string_view(whole).substr(cut));
    Calls joined;
    for (const std::string& call : recorded.calls) {
      if (!joined.empty() && joined.back().starts_with("text ") && call.starts_with("text ")) {
        joined.back() += call.substr(5);
      } else {
        joined.push_back(call);
      }
    }
    EXPECT_EQ(joined, expected) << "cut at " << cut;
  }
}

// An escape longer than any the program sends is given up after 32 bytes:
// the bytes after it are text again.
TEST(EscapeReader, ARunawayEscapeIsDroppedAndTextFollows) {
  EXPECT_EQ(callsOf("\x1b[" + std::string(40, '1') + "after"), (Calls{"text " + std::string(9, '1') + "after"}));
}

struct ColourCase {
  int red, green, blue, console;
};

TEST(NearestConsoleColour, EachLevelGoesToTheClosestOfTheSixteen) {
  const ColourCase cases[] = {
      {0, 0, 0, 0},
      {255, 255, 255, 15},
      {192, 192, 192, 7},
      {128, 128, 128, 8},
      {0, 0, 128, 1},
      {0, 194, 0, 10},
      {0, 150, 0, 2},
      {255, 0, 0, 12},
      {194, 194, 0, 14},
      {0, 230, 230, 11},
      {230, 0, 230, 13},
      {60, 60, 60, 0},
      // Pale tints are nearest to light grey, not to a full colour.
      {126, 194, 255, 7},
      {100, 100, 100, 8},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(nearestConsoleColour(c.red, c.green, c.blue), c.console) << c.red << "," << c.green << "," << c.blue;
  }
}

// The screen's own escapes at either depth give console colours.
TEST(NearestConsoleColour, TheScreensEscapesAtEitherDepthGiveTheNearest) {
  EXPECT_EQ(callsOf(TerminalConsole::colourEscape(true, 255, 0, 0, ColourDepth::palette256)), (Calls{"colours 12 -1"}));
  EXPECT_EQ(callsOf(TerminalConsole::colourEscape(true, 255, 255, 0, ColourDepth::trueColour)),
            (Calls{"colours 14 -1"}));
  EXPECT_EQ(callsOf(TerminalConsole::colourEscape(false, 0, 0, 0, ColourDepth::palette256)), (Calls{"colours -1 0"}));
  // The terminal's first 16 colours have red and blue the other way round.
  EXPECT_EQ(callsOf("\x1b[38;5;1m\x1b[38;5;12m\x1b[38;5;244m"),
            (Calls{"colours 4 -1", "colours 9 -1", "colours 8 -1"}));
}

}  // namespace
}  // namespace vel2lis
