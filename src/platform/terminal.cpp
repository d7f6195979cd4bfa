#include "platform/terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/failure.hpp"
#include "platform/signals.hpp"
#include "platform/stream_io.hpp"

namespace vel2lis {

namespace {

constexpr char kEscape = 0x1B;
constexpr int kEscapeTimeoutMs = 50;
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25h";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// What a signal handler needs to give the terminal back.
struct SavedTerminal {
  std::atomic<bool> onAlternateScreen{false};
  int screenFd = -1;
  std::atomic<bool> raw{false};
  int keyboardFd = -1;
  termios cooked{};
};
SavedTerminal gSaved;

void leaveAlternateScreen() noexcept {
  if (gSaved.onAlternateScreen.exchange(false)) {
    writeFully(gSaved.screenFd, std::string_view(kLeaveScreen, sizeof kLeaveScreen - 1));
  }
}

void leaveRawMode() noexcept {
  if (gSaved.raw.exchange(false)) ::tcsetattr(gSaved.keyboardFd, TCSANOW, &gSaved.cooked);
}

std::string number(int value) { return std::to_string(value); }

}  // namespace

void restoreTerminalNow() noexcept {
  leaveAlternateScreen();
  leaveRawMode();
}

// ---------------------------------------------------------------- console

TerminalConsole::TerminalConsole(int descriptor, bool trueColour)
    : DescriptorConsole(descriptor, "\r\n"), trueColour_(trueColour) {
  slotEscapes_.fill(colourEscape(true, 255, 255, 255, trueColour_));
}

TerminalConsole::~TerminalConsole() { restoreMode(); }

int TerminalConsole::nearest256(int red, int green, int blue) {
  static constexpr int kCube[] = {0, 95, 135, 175, 215, 255};
  auto distance = [&](int r, int g, int b) { return (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue); };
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

std::string TerminalConsole::colourEscape(bool foreground, int red, int green, int blue, bool trueColour) {
  const std::string layer = foreground ? "38" : "48";
  if (trueColour) return "\x1b[" + layer + ";2;" + number(red) + ";" + number(green) + ";" + number(blue) + "m";
  return "\x1b[" + layer + ";5;" + number(nearest256(red, green, blue)) + "m";
}

void TerminalConsole::setMode() {
  termios probe{};
  if (::tcgetattr(fd_, &probe) < 0) throw Failure(FailureKind::deviceUnavailable);
  gSaved.screenFd = fd_;
  gSaved.onAlternateScreen = true;
  active_ = true;
  emit(kEnterScreen);
  clearScreen();
  flush();
}

void TerminalConsole::setColourLevel(int slot, int red, int green, int blue) {
  if (slot < 0 || slot >= static_cast<int>(slotEscapes_.size())) return;
  slotEscapes_[static_cast<std::size_t>(slot)] =
      colourEscape(true, red * 255 / 63, green * 255 / 63, blue * 255 / 63, trueColour_);
}

void TerminalConsole::restoreMode() noexcept {
  if (!active_) return;
  writePending();
  active_ = false;
  leaveAlternateScreen();
}

void TerminalConsole::clearScreen() {
  emit(colourEscape(false, 0, 0, 0, trueColour_));
  emit("\x1b[2J\x1b[H");
  homeCursor();
}

void TerminalConsole::selectSlot(int slot) {
  if (slot >= 0 && slot < static_cast<int>(slotEscapes_.size())) emit(slotEscapes_[static_cast<std::size_t>(slot)]);
}

void TerminalConsole::reportFatal(std::string_view report) noexcept {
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

// ---------------------------------------------------------------- keyboard

TerminalKeyboard::TerminalKeyboard(int descriptor, Console& echo, TerminalConsole* editor)
    : fd_(descriptor), echo_(echo), editor_(editor) {
  termios cooked{};
  if (::tcgetattr(fd_, &cooked) < 0) return;
  termios raw = cooked;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_cflag |= CS8;
  // Ctrl-C still asks for a break; Ctrl-Z and Ctrl-\ are only keys, so the
  // program is never stopped or killed with the terminal in raw mode.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gSaved.cooked = cooked;
  gSaved.keyboardFd = fd_;
  if (::tcsetattr(fd_, TCSANOW, &raw) == 0) {
    gSaved.raw = true;
    raw_ = true;
  }
}

TerminalKeyboard::~TerminalKeyboard() { restoreMode(); }

void TerminalKeyboard::restoreMode() noexcept {
  if (raw_) leaveRawMode();
  raw_ = false;
}

int TerminalKeyboard::readByte(int timeoutMs) {
  if (!queued_.empty()) {
    const unsigned char byte = queued_.front();
    queued_.pop_front();
    return byte;
  }
  for (;;) {
    if (!waitUntilReadable(fd_, timeoutMs)) return -1;
    unsigned char bytes[64];
    const ssize_t got = ::read(fd_, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw KeysExhausted();  // the terminal hung up
    queued_.insert(queued_.end(), bytes + 1, bytes + got);
    return bytes[0];
  }
}

namespace {

std::string scanKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The DOS scan code of a letter ending a cursor-key sequence, or 0.
int scanOfFinalLetter(int letter) {
  switch (letter) {
    case 'A': return 0x48;
    case 'B': return 0x50;
    case 'C': return 0x4D;
    case 'D': return 0x4B;
    case 'H': return 0x47;
    case 'F': return 0x4F;
    case 'P': return 0x3B;
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    default: return 0;
  }
}

// The DOS scan code of a "CSI n ~" key, or 0.
int scanOfTildeNumber(int n) {
  switch (n) {
    case 1: case 7: return 0x47;
    case 2: return 0x52;
    case 3: return 0x53;
    case 4: case 8: return 0x4F;
    case 5: return 0x49;
    case 6: return 0x51;
    case 11: case 12: case 13: case 14: case 15: return 0x3B + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return 0x40 + (n - 17);
    case 23: return 0x85;
    case 24: return 0x86;
    default: return 0;
  }
}

}  // namespace

// After an Escape: a cursor or function key sequence, or the Escape key.
std::string TerminalKeyboard::decodeEscape() {
  const int introducer = readByte(kEscapeTimeoutMs);
  if (introducer != '[' && introducer != 'O') {
    if (introducer >= 0) queued_.push_front(static_cast<unsigned char>(introducer));
    return std::string(1, kEscape);
  }
  if (introducer == '[') {
    const int next = readByte(kEscapeTimeoutMs);
    if (next == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
      const int letter = readByte(kEscapeTimeoutMs);
      if (letter >= 'A' && letter <= 'E') return scanKey(0x3B + (letter - 'A'));
      return {};
    }
    if (next >= 0) queued_.push_front(static_cast<unsigned char>(next));
  }
  int first = 0;
  bool inFirst = true;
  for (;;) {
    const int byte = readByte(kEscapeTimeoutMs);
    if (byte < 0) return std::string(1, kEscape);
    if (byte >= '0' && byte <= '9') {
      if (inFirst) first = first * 10 + (byte - '0');
      continue;
    }
    if (byte == ';') {
      inFirst = false;
      continue;
    }
    const int scan = byte == '~' ? scanOfTildeNumber(first) : scanOfFinalLetter(byte);
    return scan != 0 ? scanKey(scan) : std::string();  // unknown sequences are swallowed
  }
}

std::string TerminalKeyboard::waitKey() {
  echo_.flush();
  for (;;) {
    const int byte = readByte(-1);
    if (byte == kEscape) {
      std::string key = decodeEscape();
      if (!key.empty()) return key;
      continue;
    }
    if (byte == 0x7F) return std::string(1, '\b');  // Backspace, as DOS knows it
    return std::string(1, static_cast<char>(byte));
  }
}

std::string TerminalKeyboard::readLine() { return editor_ != nullptr ? editLine() : plainLine(); }

namespace {

constexpr std::size_t kMaxTyped = 255;
constexpr char kBackspace = '\b';
const std::string kLeft = std::string{'\0', 0x4B}, kRight = std::string{'\0', 0x4D};
const std::string kHome = std::string{'\0', 0x47}, kEnd = std::string{'\0', 0x4F};
const std::string kDelete = std::string{'\0', 0x53};

bool isEnter(const std::string& key) { return key == "\r" || key == "\n"; }
bool isTypable(const std::string& key) {
  return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 0x20 && key[0] != 0x7F;
}

// Applies an editing key; returns false for keys that change nothing.
bool applyEdit(const std::string& key, std::string& line, std::size_t& cursor) {
  if (isTypable(key) && line.size() < kMaxTyped) {
    line.insert(cursor++, 1, key[0]);
  } else if (key.size() == 1 && key[0] == kBackspace && cursor > 0) {
    line.erase(--cursor, 1);
  } else if (key == kDelete && cursor < line.size()) {
    line.erase(cursor, 1);
  } else if (key == kLeft && cursor > 0) {
    --cursor;
  } else if (key == kRight && cursor < line.size()) {
    ++cursor;
  } else if (key == kHome) {
    cursor = 0;
  } else if (key == kEnd) {
    cursor = line.size();
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Without an editable screen: keys are collected and the line echoed at the end.
std::string TerminalKeyboard::plainLine() {
  std::string line;
  std::size_t cursor = 0;
  for (std::string key = waitKey(); !isEnter(key); key = waitKey()) applyEdit(key, line, cursor);
  echo_.echoTyped(line);
  echo_.writeLine("");
  return line;
}

// Redraws the typed text from its first column after every key: the text
// wraps at column 80 like any console text, and the terminal cursor is then
// put back where the editing cursor stands.
std::string TerminalKeyboard::editLine() {
  TerminalConsole& screen = *editor_;
  screen.startEditedLine();
  const int start = screen.column();
  const int width = Console::columns;
  std::string line;
  std::size_t cursor = 0;
  int cursorRow = 0;  // row of the terminal cursor, counted from the first row
  auto redraw = [&]() {
    std::string out;
    if (cursorRow > 0) out += "\x1b[" + number(cursorRow) + "A";
    out += "\r";
    if (start > 0) out += "\x1b[" + number(start) + "C";
    out += "\x1b[J";
    int column = start, row = 0;
    for (const char byte : line) {
      if (column == width) {
        out += "\r\n";
        column = 0;
        ++row;
      }
      out += cp437Glyph(static_cast<unsigned char>(byte));
      ++column;
    }
    const int target = start + static_cast<int>(cursor);
    const int targetRow = target / width, targetColumn = target % width;
    if (targetRow > row) {
      out += "\r\n";
      row = targetRow;
    }
    if (row > targetRow) out += "\x1b[" + number(row - targetRow) + "A";
    out += "\r";
    if (targetColumn > 0) out += "\x1b[" + number(targetColumn) + "C";
    cursorRow = targetRow;
    screen.emit(out);
  };
  for (std::string key = waitKey(); !isEnter(key); key = waitKey()) {
    if (applyEdit(key, line, cursor)) redraw();
  }
  cursor = line.size();
  redraw();
  const int end = start + static_cast<int>(line.size());
  const bool onNextRow = !line.empty() && end % width == 0;
  screen.endEditedLine(onNextRow ? 0 : end % width, onNextRow);
  return line;
}

}  // namespace vel2lis
