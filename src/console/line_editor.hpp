// The line typed at the prompt on a terminal. On the program's own screen the
// line is edited in place (cursor keys, Home, End, Delete, Backspace) and
// redrawn as it wraps; on a plain screen each typed byte is echoed as it
// comes and Backspace rubs the last one out.
#pragma once

#include <string>

#include "console/console.hpp"
#include "console/keyboard.hpp"

namespace vel2lis {

class TerminalConsole;

// A line being typed and the place of the editing cursor in it.
struct LineEdit {
  std::string line;
  std::size_t cursor = 0;
};

// Applies an editing key; false for keys that change nothing.
bool applyEdit(const std::string& key, LineEdit& edit);

// Both read keys up to Enter and leave the console's cursor at the start of
// the next row.
std::string editLineOnScreen(Keyboard& keys, TerminalConsole& screen);
std::string typeLineOnPlainScreen(Keyboard& keys, Console& echo);

}  // namespace vel2lis
