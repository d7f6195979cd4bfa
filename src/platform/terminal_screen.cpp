#include "platform/terminal_screen.hpp"

#include <atomic>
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
  if (!active_) return;
  writePending();
  active_ = false;
  leaveAlternateScreenNow();
  if (!kept_.empty() && writeAll(fd_, kept_) == 0) writeAll(fd_, "\r\n");
}

void TerminalConsole::keepAfterExit(std::string_view line) {
  kept_.clear();
  appendGlyphs(kept_, line);
}

void TerminalConsole::tellCause(std::string_view line) {
  if (!kept_.empty()) kept_ += "\r\n";
  kept_ += line;
}

void TerminalConsole::clearScreen() {
  emit(colourEscape(false, 0, 0, 0, depth_));
  emit("\x1b[2J\x1b[H");
  homeCursor();
}

void TerminalConsole::selectSlot(int slot) {
  if (slot >= 0 && slot < static_cast<int>(slotEscapes_.size())) {
    selectedColour_ = slotEscapes_[static_cast<std::size_t>(slot)];
  }
}

// A colour is sent only when it changes the terminal's: a notice repeated
// thousands of times, or selected and then not shown, costs no escapes.
void TerminalConsole::sendColour() {
  if (selectedColour_ == shownColour_) return;
  pending_ += selectedColour_;
  shownColour_ = selectedColour_;
}

void TerminalConsole::drawGlyphs(std::string_view bytes) {
  sendColour();
  DescriptorConsole::drawGlyphs(bytes);
}

void TerminalConsole::drawEncodedGlyphs(std::string_view bytes, std::string_view glyphs) {
  sendColour();
  DescriptorConsole::drawEncodedGlyphs(bytes, glyphs);
}

void TerminalConsole::reportFatal(std::string_view report) noexcept {
  kept_.clear();  // the report itself follows, on standard error
  restoreMode();
  DescriptorConsole::reportFatal(report);
}

void TerminalConsole::startEditedLine() {
  if (column() == columns) breakLine();
}

void TerminalConsole::endEditedLine(int column, bool alreadyOnNextRow) {
  setColumn(column);
  if (!alreadyOnNextRow) breakLine();
}

}  // namespace vel2lis
