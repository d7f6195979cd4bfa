#include "console/terminal_screen.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "console/cp437.hpp"
#include "base/failure.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25h";
constexpr std::string_view kResetColour = "\x1b[0m";
constexpr std::string_view kLeaveScreen = "\x1b[?25h\x1b[?1049l";

// What a signal handler needs to give the user's screen back.
struct SavedScreen {
  std::atomic<bool> onAlternateScreen{false};
  ByteChannel* channel = nullptr;
  bool coloured = false;
};
SavedScreen gSaved;

std::string number(int value) { return std::to_string(value); }

}  // namespace

void leaveAlternateScreenNow() noexcept {
  if (!gSaved.onAlternateScreen.exchange(false)) return;
  if (gSaved.coloured) gSaved.channel->write(kResetColour);
  gSaved.channel->write(kLeaveScreen);
}

TerminalConsole::TerminalConsole(ByteChannel& channel, ColourDepth depth)
    : ChannelConsole(channel, "\r\n"), depth_(depth) {
  colours_.emplace_back(depth_ == ColourDepth::none ? "" : "\x1b[39m");
  style_.colours = &colours_;
  style_.clear = colourEscape(false, 0, 0, 0, depth_) + "\x1b[2J\x1b[H";
  slotColours_.fill(colourNumber(colourEscape(true, 255, 255, 255, depth_)));
}

TerminalConsole::~TerminalConsole() { restoreMode(); }

int TerminalConsole::nearest256(int red, int green, int blue) {
  static constexpr int kCube[] = {0, 95, 135, 175, 215, 255};
  auto distance = [&](int r, int g, int b) {
    return (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
  };
  auto cubeIndex = [](int level) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kCube[i] - level) < std::abs(kCube[best] - level)) best = i;
    }
    return best;
  };
  const int r = cubeIndex(red), g = cubeIndex(green), b = cubeIndex(blue);
  int bestColour = 16 + 36 * r + 6 * g + b;
  int bestDistance = distance(kCube[r], kCube[g], kCube[b]);
  for (int grey = 0; grey < 24; ++grey) {
    const int level = 8 + 10 * grey;
    if (distance(level, level, level) < bestDistance) {
      bestDistance = distance(level, level, level);
      bestColour = 232 + grey;
    }
  }
  return bestColour;
}

std::string TerminalConsole::colourEscape(bool foreground, int red, int green, int blue, ColourDepth depth) {
  const std::string layer = foreground ? "38" : "48";
  switch (depth) {
    case ColourDepth::none: return {};
    case ColourDepth::trueColour:
      return "\x1b[" + layer + ";2;" + number(red) + ";" + number(green) + ";" + number(blue) + "m";
    case ColourDepth::palette256: break;
  }
  return "\x1b[" + layer + ";5;" + number(nearest256(red, green, blue)) + "m";
}

void TerminalConsole::setMode() {
  if (!channel_.isTerminal()) throw Failure(FailureKind::deviceUnavailable);
  gSaved.channel = &channel_;
  gSaved.coloured = depth_ != ColourDepth::none;
  gSaved.onAlternateScreen = true;
  active_ = true;
  frame_.forget();  // the alternate screen's cells and colour are not known
  pending_ += kEnterScreen;
  clearScreen();
  flush();
}

// Colours are numbered as they come; the screen has too few to run out.
std::uint8_t TerminalConsole::colourNumber(const std::string& escape) {
  for (std::size_t number = 0; number < colours_.size(); ++number) {
    if (colours_[number] == escape) return static_cast<std::uint8_t>(number);
  }
  if (colours_.size() == 256) return 0;
  colours_.push_back(escape);
  return static_cast<std::uint8_t>(colours_.size() - 1);
}

void TerminalConsole::setColourLevel(int slot, int red, int green, int blue) {
  if (slot < 0 || slot >= static_cast<int>(slotColours_.size())) return;
  slotColours_[static_cast<std::size_t>(slot)] =
      colourNumber(colourEscape(true, red * 255 / 63, green * 255 / 63, blue * 255 / 63, depth_));
}

void TerminalConsole::composeFrame() {
  frame_.update(cells_, style_, pending_);
  lastFrame_ = std::chrono::steady_clock::now();
  changed_ = false;
}

void TerminalConsole::flush() {
  if (active_ && drawsCells()) composeFrame();
  ChannelConsole::flush();
}

void TerminalConsole::flushIfDue() {
  if (!active_ || !drawsCells()) return ChannelConsole::flushIfDue();
  if (changed_ && std::chrono::steady_clock::now() - lastFrame_ >= kFrameTime) flush();
}

// The last frame and the kept line go to the user's screen after it is back.
void TerminalConsole::restoreMode() noexcept {
  if (!active_) {
    if (plain_) writePending();
    return;
  }
  try {
    composeFrame();
  } catch (const std::exception&) {
    // Without memory for the frame the screen is left as the last one drew it.
  }
  writePending();
  active_ = false;
  leaveAlternateScreenNow();
  if (!kept_.empty() && channel_.write(kept_) == 0) channel_.write("\r\n");
  for (const std::string& cause : causes_) {
    if (channel_.write(cause) == 0) channel_.write("\r\n");
  }
}

// The kept line is the run's last word; the causes of every attempt
// follow it, the first first.
void TerminalConsole::keepAfterExit(std::string_view line) {
  kept_.clear();
  appendGlyphs(kept_, line);
}

void TerminalConsole::tellCause(std::string_view line) {
  if (plain_) {
    writePending();
    writeErrorLine(line);
    return;
  }
  causes_.emplace_back(line);
}

void TerminalConsole::clearScreen() {
  if (plain_) {
    if (column() > 0) breakLine();
  } else {
    cells_.clear();
    changed_ = true;
  }
  homeCursor();
}

void TerminalConsole::selectSlot(int slot) {
  if (slot >= 0 && slot < static_cast<int>(slotColours_.size())) {
    selected_ = slotColours_[static_cast<std::size_t>(slot)];
    cells_.selectColour(selected_);
  }
}

namespace {

// The rows a line drawn from the start of a row takes, with its line break.
std::int64_t rowsOf(const SlottedLine& line) {
  return std::max<std::int64_t>(
      1, (static_cast<std::int64_t>(line.text.size()) + Console::columns - 1) / Console::columns);
}

}  // namespace

void TerminalConsole::writeSlottedLines(std::span<const SlottedLine> lines) {
  if (drawsCells() && !editing_ && column() == 0 && cells_.cursorRow() == cells_.lastRow()) {
    std::int64_t rows = 0;
    for (const SlottedLine& line : lines) rows += rowsOf(line);
    // Lines whose rows all stand above the last kKept rows drawn.
    std::int64_t unseenRows = 0;
    std::size_t unseen = 0;
    while (unseen < lines.size() && unseenRows + rowsOf(lines[unseen]) <= rows - ScreenCells::kKept) {
      unseenRows += rowsOf(lines[unseen++]);
    }
    if (unseen > 0) {
      cells_.skipRows(unseenRows);
      changed_ = true;
      // The next frame waits for 256 rows drawn, so that it never shows the
      // window half empty below the rows skipped.
      drawings_ = 0;
      lines = lines.subspan(unseen);
    }
  }
  Console::writeSlottedLines(lines);
}

// Every so many drawings the clock is read: a few long lines full of
// notices show as they come too, not only many short ones.
void TerminalConsole::drawn() {
  changed_ = true;
  if (++drawings_ < 512) return;
  drawings_ = 0;
  flushIfDue();
}

void TerminalConsole::drawGlyphs(std::string_view bytes) {
  if (!drawsCells()) return ChannelConsole::drawGlyphs(bytes);
  cells_.putCp437(bytes);
  drawn();
}

void TerminalConsole::drawEncodedGlyphs(std::string_view bytes, std::string_view glyphs) {
  if (!drawsCells()) return ChannelConsole::drawEncodedGlyphs(bytes, glyphs);
  cells_.putCp437(bytes);
  drawn();
}

void TerminalConsole::drawNameCharacter(std::string_view utf8) {
  if (!drawsCells()) return ChannelConsole::drawEncodedGlyphs(utf8, utf8);
  cells_.putUtf8(utf8);
  changed_ = true;
}

// Once plain, rows end as the transcript's do.
void TerminalConsole::drawLineBreak() {
  if (!drawsCells()) {
    pending_ += '\n';
    return;
  }
  cells_.lineBreak();
  drawn();
}

void TerminalConsole::windowResized(int windowColumns, int windowRows) {
  if (plain_ || !active_) return;
  if (windowColumns >= columns && windowRows >= 25) {
    redraw(windowRows);
  } else {
    becomePlain();
  }
}

// The whole window is drawn again from the cells, the edit drawn over them.
void TerminalConsole::redraw(int rows) {
  frame_.setHeight(rows);
  redrawEdit();
  composeFrame();
  writePending();
}

void TerminalConsole::redrawEdit() {
  if (redrawEdit_) redrawEdit_();
}

// The user's own screen comes back and gets the transcript from here on,
// starting with the rows the full screen held (without the line being
// typed, which the editor gives again); the causes told so far follow on
// standard error, as later ones will.
void TerminalConsole::becomePlain() {
  pending_.clear();
  kept_.clear();
  active_ = false;
  leaveAlternateScreenNow();
  plain_ = true;
  if (editing_) cells_.eraseFrom(editRow_, editColumn_);
  pending_ += cells_.plain("\n");
  redrawEdit();
  writePending();
  for (const std::string& cause : causes_) writeErrorLine(cause);
  causes_.clear();
}

void TerminalConsole::reportFatal(std::string_view report) noexcept {
  kept_.clear();  // the report itself follows, on standard error
  restoreMode();
  ChannelConsole::reportFatal(report);
}

void TerminalConsole::startEditedLine() {
  if (column() == columns) breakLine();
  editing_ = true;
  editRow_ = cells_.cursorRow();
  editColumn_ = cells_.cursorColumn();
}

// The typed text replaces whatever the edit drew before, wrapping at the
// right edge as any text does.
void TerminalConsole::drawEdit(std::string_view typed, std::size_t columnsBeforeCursor) {
  cells_.eraseFrom(editRow_, editColumn_);
  while (!typed.empty()) {
    const std::size_t sequence = utf8SequenceAt(typed);
    if (sequence == 0) {
      cells_.putCp437(typed.substr(0, 1));
    } else {
      cells_.putUtf8(typed.substr(0, sequence));
    }
    typed.remove_prefix(sequence == 0 ? 1 : sequence);
  }
  cells_.placeCursor(editRow_, editColumn_ + static_cast<int>(columnsBeforeCursor));
  changed_ = true;
}

// The typed text is in the cells already, drawn by the last drawEdit.
void TerminalConsole::endEditedLine(int column, bool alreadyOnNextRow) {
  editing_ = false;
  setColumn(column);
  if (!alreadyOnNextRow) breakLine();
}

}  // namespace vel2lis
