// The frames against what a terminal shows when it is sent everything as it
// is drawn: after every frame the terminal shows the same cells, in the same
// colours, the cursor at the same place.
#include "console/screen_frame.hpp"

#include <gtest/gtest.h>

#include <random>

#include "console/cp437.hpp"
#include "vt_screen.hpp"

namespace vel2lis {
namespace {

const std::vector<std::string> kColours = {"\x1b[39m", "\x1b[38;2;255;0;0m", "\x1b[38;2;0;255;0m",
                                           "\x1b[38;2;125;194;255m"};
const std::string kClear = "\x1b[48;2;0;0;0m\x1b[2J\x1b[H";

// Draws on the cells and, beside them, sends everything to one terminal as
// it is drawn; the frames go to another.
class Screens {
 public:
  explicit Screens(int rows, bool heightKnown = true) : sequential_(80, rows), framed_(80, rows) {
    if (heightKnown) frame_.setHeight(rows);
    style_.colours = &kColours;
    style_.clear = kClear;
    sequential_.feed("\x1b[?1049h" + kClear);
    framed_.feed("\x1b[?1049h");
  }
  void text(std::string_view bytes, std::uint8_t colour) {
    cells_.selectColour(colour);
    for (const char byte : bytes) {
      if (column_ == 80) lineBreak();
      if (colour != shownColour_) sequential_.feed(kColours[colour]);
      shownColour_ = colour;
      std::string glyph;
      appendGlyphs(glyph, std::string_view(&byte, 1));
      sequential_.feed(glyph);
      cells_.putCp437(std::string_view(&byte, 1));
      ++column_;
    }
  }
  // One character of a name, drawn as it is.
  void name(std::string_view utf8, std::uint8_t colour) {
    if (column_ == 80) lineBreak();
    cells_.selectColour(colour);
    if (colour != shownColour_) sequential_.feed(kColours[colour]);
    shownColour_ = colour;
    sequential_.feed(utf8);
    cells_.putUtf8(utf8);
    ++column_;
  }
  void lineBreak() {
    sequential_.feed("\r\n");
    cells_.lineBreak();
    column_ = 0;
  }
  // Rubs out the end of the row, as an edit of a typed line does (which
  // never starts past the right edge).
  void eraseBack(int columns) {
    const int column = std::max(0, column_ - std::max(columns, 1));
    sequential_.feed("\r" + (column > 0 ? "\x1b[" + std::to_string(column) + "C" : std::string()) + "\x1b[J");
    cells_.eraseFrom(cells_.cursorRow(), column);
    column_ = column;
  }
  void clear() {
    sequential_.feed(kClear);
    cells_.clear();
    column_ = 0;
  }
  // The frame's bytes, after checking that it shows what was sent.
  std::string frame() {
    std::string out;
    frame_.update(cells_, style_, out);
    framed_.feed(out);
    EXPECT_EQ(framed_.look(), sequential_.look());
    EXPECT_EQ(framed_.cursorRow(), sequential_.cursorRow());
    EXPECT_EQ(framed_.cursorColumn(), sequential_.cursorColumn());
    EXPECT_EQ(framed_.unknown(), std::vector<std::string>{});
    return out;
  }

 private:
  ScreenCells cells_;
  ScreenFrame frame_;
  FrameStyle style_;
  testkit::VtScreen sequential_, framed_;
  int column_ = 0;
  std::uint8_t shownColour_ = 0;
};

// Random texts (any byte, blanks in every colour, rows filled to the edge),
// characters of names (wide ones among them), ends of rows rubbed out,
// runs of line breaks that scroll by less and by more than a window, clears,
// and frames at random moments, on windows of two heights told by the
// terminal (scrolled by line feeds), and on one that tells none (25 rows,
// drawn again where it scrolled).
TEST(ScreenFrame, EveryFrameShowsWhatWasDrawn) {
  for (const int rows : {25, 31}) {
    for (const bool known : {true, false}) {
      if (!known && rows != 25) continue;
      std::minstd_rand random(static_cast<unsigned>(rows) * 7 + known);
      Screens screens(rows, known);
      for (int step = 0; step < 3000; ++step) {
        const auto choice = random() % 100;
        if (choice < 45) {
          std::string bytes(random() % (choice < 5 ? 170 : 40), ' ');
          for (char& byte : bytes) byte = static_cast<char>(random() % 3 == 0 ? ' ' : random() % 256);
          screens.text(bytes, static_cast<std::uint8_t>(random() % kColours.size()));
        } else if (choice < 80) {
          const auto breaks = choice < 77 ? 1 : random() % 60;
          for (decltype(random()) i = 0; i < breaks; ++i) screens.lineBreak();
        } else if (choice < 81) {
          screens.clear();
        } else if (choice < 84) {
          screens.eraseBack(static_cast<int>(random() % 30));
        } else if (choice < 87) {
          static const char* const kNames[] = {"\u00e9", "\u20ac", "\U0001F4D6", "\u4e2d"};
          screens.name(kNames[random() % 4], static_cast<std::uint8_t>(random() % kColours.size()));
        } else {
          screens.frame();
        }
        if (::testing::Test::HasFailure()) return;
      }
      screens.frame();
    }
  }
}

std::string notice(int number) { return "Code de format #" + std::to_string(number % 10) + " non-reconnu!"; }

// Rows that only moved up cost the scroll: a frame after three new notices
// sends the three, the line feeds and a move, not the window again.
TEST(ScreenFrame, ScrolledRowsAreNotSentAgain) {
  Screens screens(25);
  for (int line = 0; line < 40; ++line) {
    screens.text(notice(line), 1);
    screens.lineBreak();
  }
  EXPECT_GT(screens.frame().size(), 24 * notice(0).size());
  for (int line = 40; line < 43; ++line) {
    screens.text(notice(line), 1);
    screens.lineBreak();
  }
  const std::string frame = screens.frame();
  EXPECT_LT(frame.size(), 3 * (notice(0).size() + 8) + 20);
  EXPECT_NE(frame.find("\n\n\n"), std::string::npos) << frame;
}

// However many rows went by between two frames, a frame sends at most one
// window of cells: a thousand notices cost no more than twenty-five.
TEST(ScreenFrame, AFrameSendsAtMostOneWindow) {
  Screens screens(25);
  screens.frame();
  for (int line = 0; line < 1000; ++line) {
    screens.text(notice(line) + " " + std::to_string(line), 1);
    screens.lineBreak();
  }
  const std::string frame = screens.frame();
  EXPECT_LT(frame.size(), 25 * (notice(0).size() + 10) + 200);
  EXPECT_EQ(screens.frame(), "");  // nothing changed, nothing sent
}

}  // namespace
}  // namespace vel2lis
