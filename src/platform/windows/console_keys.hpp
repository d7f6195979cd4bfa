// A key press read from a Windows console as the bytes a Linux terminal
// sends for that key, so that one decoder and one line editor serve both.
#pragma once

#include <windows.h>

#include <string>

namespace vel2lis {

// A character in code page 437 (Backspace as the terminal's DEL), a cursor
// or function key as its escape sequence, repeated as often as the event
// says; nothing for a key release or a key with no meaning here.
std::string bytesOfKeyEvent(const KEY_EVENT_RECORD& key);

}  // namespace vel2lis
