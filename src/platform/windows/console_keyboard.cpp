// Keys read from a Windows console as input events. Each key press becomes
// the bytes a Linux terminal sends for that key, so that one decoder and one
// line editor serve both systems.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <string_view>

#include "base/failure.hpp"
#include "console/line_editor.hpp"
#include "platform/breaks.hpp"
#include "platform/terminal_keyboard.hpp"
#include "platform/windows/console_keys.hpp"
#include "platform/windows/wide_text.hpp"

namespace vel2lis {

namespace {

struct SavedMode {
  std::atomic<bool> raw{false};
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD cooked = 0;
};
SavedMode gSaved;

// What a terminal sends for the keys that have no character.
std::string_view sequenceOf(WORD virtualKey) {
  switch (virtualKey) {
    case VK_UP: return "\x1b[A";
    case VK_DOWN: return "\x1b[B";
    case VK_RIGHT: return "\x1b[C";
    case VK_LEFT: return "\x1b[D";
    case VK_HOME: return "\x1b[H";
    case VK_END: return "\x1b[F";
    case VK_INSERT: return "\x1b[2~";
    case VK_DELETE: return "\x1b[3~";
    case VK_PRIOR: return "\x1b[5~";
    case VK_NEXT: return "\x1b[6~";
    case VK_F1: return "\x1bOP";
    case VK_F2: return "\x1bOQ";
    case VK_F3: return "\x1bOR";
    case VK_F4: return "\x1bOS";
    case VK_F5: return "\x1b[15~";
    case VK_F6: return "\x1b[17~";
    case VK_F7: return "\x1b[18~";
    case VK_F8: return "\x1b[19~";
    case VK_F9: return "\x1b[20~";
    case VK_F10: return "\x1b[21~";
    case VK_F11: return "\x1b[23~";
    case VK_F12: return "\x1b[24~";
    default: return {};
  }
}

}  // namespace

// A character in code page 437, as names are held.
std::string bytesOfKeyEvent(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return {};
  std::string bytes;
  const wchar_t character = key.uChar.UnicodeChar;
  if (key.wVirtualKeyCode == VK_BACK) {
    bytes = "\x7f";
  } else if (character != 0) {
    bytes = std::string(1, cp437ByteOf(character));
  } else {
    bytes = sequenceOf(key.wVirtualKeyCode);
  }
  std::string repeated;
  for (WORD i = 0; i < key.wRepeatCount; ++i) repeated += bytes;
  return repeated;
}

void leaveRawModeNow() noexcept {
  if (gSaved.raw.exchange(false)) ::SetConsoleMode(gSaved.handle, gSaved.cooked);
}

TerminalKeyboard::TerminalKeyboard(int descriptor, Console& echo, TerminalConsole* editor)
    : fd_(descriptor), echo_(echo), editor_(editor) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  DWORD cooked = 0;
  if (!::GetConsoleMode(handle, &cooked)) return;
  // No line input and no echo; Ctrl-C still asks for a break.
  const DWORD raw =
      (cooked & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT)) |
      ENABLE_PROCESSED_INPUT;
  gSaved.handle = handle;
  gSaved.cooked = cooked;
  if (::SetConsoleMode(handle, raw)) {
    gSaved.raw = true;
    raw_ = true;
  }
}

int TerminalKeyboard::next(int timeoutMs) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  while (queued_.empty()) {
    if (!waitUntilReadable(fd_, timeoutMs)) return -1;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(handle, &record, 1, &got)) throw KeysExhausted();
    if (got == 0 || record.EventType != KEY_EVENT) continue;
    for (const char byte : bytesOfKeyEvent(record.Event.KeyEvent)) queued_.push_back(static_cast<unsigned char>(byte));
  }
  const unsigned char byte = queued_.front();
  queued_.pop_front();
  return byte;
}

}  // namespace vel2lis
