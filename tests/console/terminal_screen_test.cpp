// The whole program on the full screen of a pseudo-terminal, against the
// same run drawn the way that sends everything as it is drawn: at the end
// the window shows the same cells in the same colours, for far fewer bytes
// where notices scroll by.
#include "console/terminal_screen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <thread>

#include "driver_harness.hpp"
#include "console/cp437.hpp"
#include "vt_screen.hpp"
#include "platform/descriptor_channel.hpp"

namespace vel2lis {
namespace {

// Every glyph, line break and colour sent as it is drawn.
class SequentialScreen final : public Console {
 public:
  std::string bytes;

  SequentialScreen() { slots_.fill(TerminalConsole::colourEscape(true, 255, 255, 255, ColourDepth::trueColour)); }
  void setMode() override {
    bytes += "\x1b[?1049h\x1b[?25h";
    clearScreen();
  }
  void setColourLevel(int slot, int red, int green, int blue) override {
    slots_[static_cast<std::size_t>(slot)] =
        TerminalConsole::colourEscape(true, red * 255 / 63, green * 255 / 63, blue * 255 / 63, ColourDepth::trueColour);
  }
  void restoreMode() noexcept override {}
  void clearScreen() override {
    bytes += TerminalConsole::colourEscape(false, 0, 0, 0, ColourDepth::trueColour) + "\x1b[2J\x1b[H";
    homeCursor();
  }
  void selectSlot(int slot) override { selected_ = slots_[static_cast<std::size_t>(slot)]; }
  void reportFatal(std::string_view) noexcept override {}

 protected:
  void drawGlyphs(std::string_view text) override {
    sendColour();
    appendGlyphs(bytes, text);
  }
  void drawNameCharacter(std::string_view utf8) override {
    sendColour();
    bytes += utf8;
  }
  void drawLineBreak() override { bytes += "\r\n"; }

 private:
  void sendColour() {
    if (selected_ != shown_) bytes += selected_;
    shown_ = selected_;
  }
  std::array<std::string, 16> slots_;
  std::string selected_, shown_;
};

// A pseudo-terminal of 80 columns by 25 rows that passes bytes unchanged,
// read on a thread of its own as the program writes.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("open the terminal");
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ::ioctl(slave_, TIOCSWINSZ, &size);
    reader_ = std::thread([this] { readUntilStopped(); });
  }
  ~PseudoTerminal() {
    stop();
    ::close(slave_);
    ::close(master_);
  }
  int descriptor() const { return slave_; }
  // Everything written so far, once it has all been read.
  const std::string& received() {
    stop();
    return received_;
  }

 private:
  void readUntilStopped() {
    for (;;) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) {
        if (stopping_) return;
        continue;
      }
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  void stop() {
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
  }
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  std::string received_;
};

struct Drawn {
  std::vector<std::string> look;
  int row = 0, column = 0;
  std::size_t bytes = 0;
};

Drawn windowAfter(const std::string& bytes) {
  testkit::VtScreen window(80, 25);
  window.feed(bytes);
  EXPECT_EQ(window.unknown(), std::vector<std::string>{});
  return {window.look(), window.cursorRow(), window.cursorColumn(), bytes.size()};
}

// Runs the program on a document with the keys given, on a screen; with
// no name on the command line the keys start with the one typed.
void runOn(Console& screen, const std::string& document, const std::string& keys, bool named) {
  testkit::TempDir dir;
  dir.write("DOC.89T", document);
  testkit::FixedClock clock{testkit::kTestTime};
  testkit::ScriptedInterrupts interrupts;
  ScriptedKeyboard keyboard(screen, keys);
  DiskFileSystem files(dir.path().string());
  Platform platform{screen, keyboard, clock, files, interrupts, 1};
  runProgram(platform, named ? "DOC.89T" : "");
  screen.flush();
}

Drawn sequentially(const std::string& document, const std::string& keys, bool named) {
  SequentialScreen screen;
  runOn(screen, document, keys, named);
  return windowAfter(screen.bytes);
}

Drawn inFrames(const std::string& document, const std::string& keys, bool named) {
  PseudoTerminal terminal;
  {
    DescriptorChannel channel(terminal.descriptor());
    TerminalConsole screen(channel, ColourDepth::trueColour);
    screen.setWindowRows(25);
    runOn(screen, document, keys, named);
    const Drawn drawn = windowAfter(terminal.received());
    screen.keepAfterExit("");
    return drawn;
  }
}

std::string repeated(std::string_view line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

TEST(TerminalScreen, TheWindowAtTheEndIsTheOneSendingEverythingGives) {
  struct Case {
    const char* label;
    std::string document, keys;
    bool named, fewerBytes;
  };
  const std::string example = testkit::readFile(std::string(VEL2LIS_EXAMPLES) + "/LIVRE.89T");
  const Case cases[] = {
      {"the example", example, "k", true, false},
      {"the example's name typed", example, "doc.89t\rk", false, false},
      {"a name not found, then the prompt again", example, "nope.89t\ry", false, false},
      {"notices", repeated("text #Z #Lsee#L and #Y\r\n", 3000) + repeated("#Z", 300) + "\r\n", "k", true, true},
      {"a failing line", "12345678\r" + repeated("notice #Q\r", 40) + std::string(40'000, 'x') + "\r", "n", true,
       false},
  };
  for (const Case& c : cases) {
    const Drawn expected = sequentially(c.document, c.keys, c.named);
    const Drawn drawn = inFrames(c.document, c.keys, c.named);
    EXPECT_EQ(drawn.look, expected.look) << c.label;
    EXPECT_EQ(drawn.row, expected.row) << c.label;
    EXPECT_EQ(drawn.column, expected.column) << c.label;
    if (c.fewerBytes) {
      EXPECT_LT(drawn.bytes * 10, expected.bytes) << c.label;
    }
  }
}

// What a screen shows after drawing, and the rows it kept as the plain
// transcript gives them once the window becomes too small for it.
struct Kept {
  Drawn window;
  std::string plain;
};

Kept keptAfter(const std::function<void(TerminalConsole&)>& draw) {
  PseudoTerminal terminal;
  DescriptorChannel channel(terminal.descriptor());
  TerminalConsole screen(channel, ColourDepth::trueColour);
  screen.setWindowRows(25);
  screen.setMode();
  for (int slot = 1; slot <= 6; ++slot) screen.setColourLevel(slot, 10 * slot, 63 - 10 * slot, 5 * slot);
  draw(screen);
  screen.flush();
  screen.windowResized(40, 10);
  const std::string& bytes = terminal.received();
  const std::string left = "\x1b[?25h\x1b[?1049l";
  const std::size_t plainAt = bytes.rfind(left);
  if (plainAt == std::string::npos) return {windowAfter(bytes), "(never left)"};
  return {windowAfter(bytes.substr(0, plainAt)), bytes.substr(plainAt + left.size())};
}

// A run of notices drawn at once skips the rows that scroll out of those the
// screen keeps; drawn a line at a time, every row is drawn. Both must end
// with the same window and the same rows kept.
TEST(TerminalScreen, ARunOfLinesEndsAsTheSameLinesDrawnOneByOne) {
  struct Case {
    const char* label;
    std::string before;  // drawn first, as text
    std::vector<std::size_t> lengths;
    int repeats;
  };
  const Case cases[] = {
      {"many short lines", "", {30, 31, 29}, 300},
      {"fewer lines than the rows kept", "", {30}, 150},
      {"exactly the rows kept", "", {30}, static_cast<int>(ScreenCells::kKept)},
      {"one more than the rows kept", "", {30}, static_cast<int>(ScreenCells::kKept) + 1},
      {"empty, full and wrapping lines", "", {0, 80, 81, 160, 161, 5}, 80},
      {"after text that leaves the cursor inside a row", "banner", {30, 0, 90}, 120},
      {"after a full row", std::string(80, 'b'), {12, 79}, 150},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    std::vector<SlottedLine> lines;
    for (int repeat = 0; repeat < c.repeats; ++repeat) {
      for (const std::size_t length : c.lengths) {
        std::string text;
        for (std::size_t at = 0; at < length; ++at) text += static_cast<char>('A' + (texts.size() + at) % 26);
        if (length > 0) text[0] = static_cast<char>(0x80 + texts.size() % 100);  // a glyph of its own
        texts.push_back(std::move(text));
      }
    }
    std::vector<std::string> glyphs;
    for (const std::string& text : texts) {
      glyphs.emplace_back();
      appendGlyphs(glyphs.back(), text);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) lines.push_back({1 + static_cast<int>(i % 6), texts[i], glyphs[i]});
    const auto drawBefore = [&](TerminalConsole& screen) {
      screen.selectSlot(2);
      screen.writeText(c.before);
    };
    const Kept atOnce = keptAfter([&](TerminalConsole& screen) {
      drawBefore(screen);
      screen.writeSlottedLines(lines);
    });
    const Kept oneByOne = keptAfter([&](TerminalConsole& screen) {
      drawBefore(screen);
      for (const SlottedLine& line : lines) screen.writeSlottedLines(std::span(&line, 1));
    });
    EXPECT_EQ(atOnce.window.look, oneByOne.window.look) << c.label;
    EXPECT_EQ(atOnce.window.row, oneByOne.window.row) << c.label;
    EXPECT_EQ(atOnce.window.column, oneByOne.window.column) << c.label;
    EXPECT_EQ(atOnce.plain, oneByOne.plain) << c.label;
    // The rows kept reach back past the window, to lines drawn early on.
    EXPECT_GT(std::count(oneByOne.plain.begin(), oneByOne.plain.end(), '\n'), 25) << c.label;
  }
}

}  // namespace
}  // namespace vel2lis
