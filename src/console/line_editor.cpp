#include "console/line_editor.hpp"

#include <algorithm>
#include <functional>

#include "console/cp437.hpp"
#include "console/terminal_screen.hpp"

namespace vel2lis {

namespace {

constexpr char kBackspace = '\b';
const std::string kLeft = std::string{'\0', 0x4B}, kRight = std::string{'\0', 0x4D};
const std::string kHome = std::string{'\0', 0x47}, kEnd = std::string{'\0', 0x4F};
const std::string kDelete = std::string{'\0', 0x53};

bool isEnter(const std::string& key) { return key == "\r" || key == "\n"; }
bool isBackspace(const std::string& key) { return key.size() == 1 && key[0] == kBackspace; }
bool isTypable(const std::string& key) {
  return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 0x20 && key[0] != 0x7F;
}

// The typed bytes that can be shown: all but the start of a multi-byte
// character at the end, which the next keys may finish.
std::size_t settledLength(std::string_view typed) {
  for (std::size_t back = 1; back <= 3 && back <= typed.size(); ++back) {
    const auto byte = static_cast<unsigned char>(typed[typed.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte > 0xF4 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
    return length > back ? typed.size() - back : typed.size();
  }
  return typed.size();
}

// The columns the typed text takes before the editing cursor.
std::size_t columnsBeforeCursor(const LineEdit& edit) {
  return nameColumns(std::string_view(edit.line).substr(0, edit.cursor));
}

// A plain screen cannot move its cursor back into the text, so only typing
// at the end and Backspace edit here; every other key is ignored. The line
// goes on from what was typed, starting with the key given.
// Backspace rubs out a whole character, or the start of one not yet shown.
std::string typeOnPlainScreen(Keyboard& keys, Console& echo, std::string line, std::string key) {
  std::size_t echoed = line.size();
  for (; !isEnter(key); key = keys.waitKey()) {
    if (isTypable(key) && line.size() < maxTypedLine) {
      line += key;
    } else if (isBackspace(key) && echoed < line.size()) {
      line.resize(echoed);
    } else if (isBackspace(key) && !line.empty()) {
      line.resize(beforeLastNameCharacter(line));
      echo.eraseTyped();
      echoed = line.size();
    }
    const std::size_t settled = settledLength(line);
    if (settled > echoed) echo.echoTyped(std::string_view(line).substr(echoed, settled - echoed));
    echoed = std::max(echoed, settled);
  }
  echo.echoTyped(std::string_view(line).substr(echoed));
  echo.writeLine("");
  return line;
}

// Has the screen redraw the edit while it lasts, however it ends.
class EditFollowed {
 public:
  EditFollowed(TerminalConsole& screen, std::function<void()> redrawEdit) : screen_(screen) {
    screen_.followEdit(std::move(redrawEdit));
  }
  ~EditFollowed() { screen_.followEdit(nullptr); }
  EditFollowed(const EditFollowed&) = delete;
  EditFollowed& operator=(const EditFollowed&) = delete;

 private:
  TerminalConsole& screen_;
};

}  // namespace

bool applyEdit(const std::string& key, LineEdit& edit) {
  std::string& line = edit.line;
  std::size_t& cursor = edit.cursor;
  if (isTypable(key) && line.size() < maxTypedLine) {
    line.insert(cursor++, 1, key[0]);
  } else if (isBackspace(key) && cursor > 0) {
    const std::size_t before = beforeLastNameCharacter(std::string_view(line).substr(0, cursor));
    line.erase(before, cursor - before);
    cursor = before;
  } else if (key == kDelete && cursor < line.size()) {
    line.erase(cursor, nameCharacterAt(std::string_view(line).substr(cursor)));
  } else if (key == kLeft && cursor > 0) {
    cursor = beforeLastNameCharacter(std::string_view(line).substr(0, cursor));
  } else if (key == kRight && cursor < line.size()) {
    cursor += nameCharacterAt(std::string_view(line).substr(cursor));
  } else if (key == kHome) {
    cursor = 0;
  } else if (key == kEnd) {
    cursor = line.size();
  } else {
    return false;
  }
  return true;
}

// A window resized while a line is typed draws the screen again, or leaves
// it for the plain transcript: the typed text follows, and on a plain
// screen the typing goes on as there.
std::string editLineOnScreen(Keyboard& keys, TerminalConsole& screen) {
  screen.startEditedLine();
  const int start = screen.column();
  LineEdit edit;
  const EditFollowed followed(screen, [&] {
    if (screen.showsFullScreen()) {
      screen.drawEdit(edit.line, columnsBeforeCursor(edit));
    } else {
      screen.echoTyped(edit.line);
    }
  });
  for (std::string key = keys.waitKey();; key = keys.waitKey()) {
    if (!screen.showsFullScreen()) return typeOnPlainScreen(keys, screen, std::move(edit.line), std::move(key));
    if (isEnter(key)) break;
    if (!applyEdit(key, edit)) continue;
    // A character's first bytes wait for the rest before it is drawn.
    const std::string_view beforeCursor = std::string_view(edit.line).substr(0, edit.cursor);
    if (settledLength(beforeCursor) == edit.cursor) screen.drawEdit(edit.line, columnsBeforeCursor(edit));
  }
  edit.cursor = edit.line.size();
  screen.drawEdit(edit.line, columnsBeforeCursor(edit));
  const int width = Console::columns;
  const int end = start + static_cast<int>(nameColumns(edit.line));
  const bool onNextRow = !edit.line.empty() && end % width == 0;
  screen.endEditedLine(onNextRow ? 0 : end % width, onNextRow);
  return std::move(edit.line);
}

std::string typeLineOnPlainScreen(Keyboard& keys, Console& echo) {
  return typeOnPlainScreen(keys, echo, {}, keys.waitKey());
}

}  // namespace vel2lis
