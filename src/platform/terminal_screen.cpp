#include "platform/terminal_screen.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/cp437.hpp"
#include "base/failure.hpp"
#include "platform/posix/descriptor_io.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25h";
constexpr std::string_view kResetColour = "\x1b[0m";
constexpr std::string_view kLeaveScreen = "\x1b[?25h\x1b[?1049l";

// What a signal handler needs to give the user's screen back.
struct SavedScreen {
  std::atomic<bool> onAlternateScreen{false};
  int fd = -1;
  bool coloured = false;
};
SavedScreen gSaved;

std::string number(int value) { return std::to_string(value); }

}  // namespace

void leaveAlternateScreenNow() noexcept {
  if (!gSaved.onAlternateScreen.exchange(false)) return;
  if (gSaved.coloured) writeAll(gSaved.fd, kResetColour);
  writeAll(gSaved.fd, kLeaveScreen);
}

TerminalConsole::TerminalConsole(int descriptor, ColourDepth depth)
    : DescriptorConsole(descriptor, "\r\n"), depth_(depth) {
  slotEscapes_.fill(colourEscape(true, 255, 255, 255, depth_));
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
  if (!isTerminal(fd_)) throw Failure(FailureKind::deviceUnavailable);
  gSaved.fd = fd_;
  gSaved.coloured = depth_ != ColourDepth::none;
  gSaved.onAlternateScreen = true;
  active_ = true;
  shownColour_.clear();  // the alternate screen's colour is not known
  emit(kEnterScreen);
  clearScreen();
  flush();
}

void TerminalConsole::setColourLevel(int slot, int red, int green, int blue) {
  if (slot < 0 || slot >= static_cast<int>(slotEscapes_.size())) return;
  slotEscapes_[static_cast<std::size_t>(slot)] =
      colourEscape(true, red * 255 / 63, green * 255 / 63, blue * 255 / 63, depth_);
}

// The kept line goes to the user's screen after it is back.
void TerminalConsole::restoreMode() noexcept {
  if (!active_) {
    if (plain_) writePending();
    return;
  }
  writePending();
  active_ = false;
  leaveAlternateScreenNow();
  if (!kept_.empty() && writeAll(fd_, kept_) == 0) writeAll(fd_, "\r\n");
  for (const std::string& cause : causes_) {
    if (writeAll(fd_, cause) == 0) writeAll(fd_, "\r\n");
  }
}

// A new kept line ends an attempt: the causes of the one before go with it.
void TerminalConsole::keepAfterExit(std::string_view line) {
  causes_.clear();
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
  held_.clear();
  if (plain_) {
    if (column() > 0) breakLine();
  } else {
    emit(colourEscape(false, 0, 0, 0, depth_));
    emit("\x1b[2J\x1b[H");
  }
  homeCursor();
}

void TerminalConsole::selectSlot(int slot) {
  if (slot >= 0 && slot < static_cast<int>(slotEscapes_.size())) {
    selectedColour_ = slotEscapes_[static_cast<std::size_t>(slot)];
  }
}

// A colour is sent only when it changes the terminal's: a notice repeated
// thousands of times, or selected and then not shown, costs no escapes. The
// rows held keep it where it was sent.
void TerminalConsole::sendColour() {
  if (plain_ || selectedColour_ == shownColour_) return;
  pending_ += selectedColour_;
  shownColour_ = selectedColour_;
  held_.colour(selectedColour_);
}

// The glyphs go into the rows held as they went out (encoded again only
// when a flush took them on the way).
void TerminalConsole::drawGlyphs(std::string_view bytes) {
  sendColour();
  const std::size_t start = pending_.size();
  DescriptorConsole::drawGlyphs(bytes);
  if (pending_.size() > start) {
    held_.glyphs(std::string_view(pending_).substr(start));
  } else {
    std::string glyphs;
    appendGlyphs(glyphs, bytes);
    held_.glyphs(glyphs);
  }
}

void TerminalConsole::drawEncodedGlyphs(std::string_view bytes, std::string_view glyphs) {
  sendColour();
  held_.glyphs(glyphs);
  DescriptorConsole::drawEncodedGlyphs(bytes, glyphs);
}

// Once plain, rows end as the transcript's do.
void TerminalConsole::drawLineBreak() {
  held_.lineBreak();
  if (plain_) {
    pending_ += '\n';
  } else {
    DescriptorConsole::drawLineBreak();
  }
}

void TerminalConsole::windowResized(int windowColumns, int windowRows) {
  if (plain_ || !active_) return;
  if (windowColumns >= columns && windowRows >= 25) {
    redraw(windowRows);
  } else {
    becomePlain();
  }
}

// Whatever is held back is in the rows too, or is an edit drawn over them.
void TerminalConsole::redraw(int rows) {
  pending_.clear();
  pending_ += colourEscape(false, 0, 0, 0, depth_);
  pending_ += "\x1b[2J\x1b[H";
  pending_ += held_.drawn(static_cast<std::size_t>(rows), "\r\n");
  redrawEdit();
  writePending();
}

void TerminalConsole::redrawEdit() {
  if (redrawEdit_) redrawEdit_();
}

// The user's own screen comes back and gets the transcript from here on,
// starting with the rows the full screen held; the causes told so far
// follow on standard error, as later ones will.
void TerminalConsole::becomePlain() {
  pending_.clear();
  kept_.clear();
  active_ = false;
  leaveAlternateScreenNow();
  plain_ = true;
  pending_ += held_.plain(SIZE_MAX, "\n");
  redrawEdit();
  writePending();
  for (const std::string& cause : causes_) writeErrorLine(cause);
  causes_.clear();
}

void TerminalConsole::reportFatal(std::string_view report) noexcept {
  kept_.clear();  // the report itself follows, on standard error
  restoreMode();
  DescriptorConsole::reportFatal(report);
}

void TerminalConsole::startEditedLine() {
  if (column() == columns) breakLine();
}

// The typed text goes into the rows held, wrapped as the editor drew it.
void TerminalConsole::endEditedLine(std::string_view typed, int column, bool alreadyOnNextRow) {
  int at = this->column();
  for (std::size_t byte = 0; byte < typed.size(); byte += nameCharacterAt(typed.substr(byte))) {
    if (at == columns) {
      held_.lineBreak();
      at = 0;
    }
    std::string glyph;
    appendNameGlyphs(glyph, typed.substr(byte, nameCharacterAt(typed.substr(byte))));
    held_.glyphs(glyph);
    ++at;
  }
  setColumn(column);
  if (alreadyOnNextRow) {
    held_.lineBreak();
  } else {
    breakLine();
  }
}

}  // namespace vel2lis
