// Keys read from a Windows console come out of the one key decoder as the
// same DOS keys as the Linux terminal's: a character as its byte, a cursor
// or function key as a zero byte and its scan code.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <string>

#include "console/key_decoder.hpp"
#include "platform/windows/console_keys.hpp"

namespace vel2lis {
namespace {

// Each test builds a console key record with press and turns it into bytes with bytesOfKeyEvent.
// Where the DOS key matters, EventBytes hands those bytes to decodeKey one at a time and the
// result is compared with the expected string. Other tests look at the bytes directly, for events
// that must give none or several.
class EventBytes final : public KeyBytes {
 public:
  explicit EventBytes(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  int next(int) override {
    if (bytes_.empty()) return -1;
    // The cast keeps bytes from 0x80 up positive: 0x82 comes out as 130, and 0xFF as 255 rather
    // than the -1 that means no byte is left.
    const auto byte = static_cast<unsigned char>(bytes_.front());
    bytes_.pop_front();
    return byte;
  }
  // Goes back to the front, so the next call to next returns it again.
  void putBack(unsigned char byte) override { bytes_.push_front(static_cast<char>(byte)); }
  bool empty() const { return bytes_.empty(); }

 private:
  std::deque<char> bytes_;
};

KEY_EVENT_RECORD press(WORD virtualKey, wchar_t character = 0, WORD repeat = 1) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = TRUE;
  key.wRepeatCount = repeat;
  key.wVirtualKeyCode = virtualKey;
  key.uChar.UnicodeChar = character;
  return key;
}

// The braces build a string of two bytes, so scan(0x48) is 00 48; made from a C string it would
// end at the zero.
std::string scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

struct KeyCase {
  const char* name;
  KEY_EVENT_RECORD key;
  std::string dosKey;
};

TEST(ConsoleKeys, EachKeyIsTheDosKeyTheTerminalGives) {
  const KeyCase cases[] = {
      {"letter", press('A', L'a'), "a"},
      {"enter", press(VK_RETURN, L'\r'), "\r"},
      {"backspace", press(VK_BACK, L'\b'), "\b"},
      {"e acute", press(0, L'\u00e9'), "\x82"},
      {"a character code page 437 lacks", press(0, L'\u65e5'), "?"},
      {"up", press(VK_UP), scan(0x48)},
      {"down", press(VK_DOWN), scan(0x50)},
      {"left", press(VK_LEFT), scan(0x4B)},
      {"right", press(VK_RIGHT), scan(0x4D)},
      {"home", press(VK_HOME), scan(0x47)},
      {"end", press(VK_END), scan(0x4F)},
      {"insert", press(VK_INSERT), scan(0x52)},
      {"delete", press(VK_DELETE), scan(0x53)},
      {"page up", press(VK_PRIOR), scan(0x49)},
      {"page down", press(VK_NEXT), scan(0x51)},
      {"F1", press(VK_F1), scan(0x3B)},
      {"F5", press(VK_F5), scan(0x3F)},
      {"F10", press(VK_F10), scan(0x44)},
      {"F12", press(VK_F12), scan(0x86)},
  };
  for (const KeyCase& c : cases) {
    EventBytes bytes(bytesOfKeyEvent(c.key));
    EXPECT_EQ(decodeKey(bytes), c.dosKey) << c.name;
    // A byte left over would be read as a further key after this one.
    EXPECT_TRUE(bytes.empty()) << c.name;
  }
}

TEST(ConsoleKeys, EscapeAloneIsTheEscapeKey) {
  // After 0x1b next returns -1 at once, which is how a lone escape differs from the start of a
  // sequence.
  EventBytes bytes(bytesOfKeyEvent(press(VK_ESCAPE, L'\x1b')));
  EXPECT_EQ(decodeKey(bytes), "\x1b");
}

TEST(ConsoleKeys, ReleasesAndKeysWithoutMeaningGiveNothing) {
  KEY_EVENT_RECORD released = press('A', L'a');
  released.bKeyDown = FALSE;
  EXPECT_EQ(bytesOfKeyEvent(released), "");
  EXPECT_EQ(bytesOfKeyEvent(press(VK_SHIFT)), "");
}

TEST(ConsoleKeys, AHeldKeyRepeatsAsOftenAsTheEventSays) {
  EXPECT_EQ(bytesOfKeyEvent(press('X', L'x', 3)), "xxx");
  // Both repeats lie in one run of bytes, so the first decodeKey must stop where the second
  // sequence starts.
  EventBytes bytes(bytesOfKeyEvent(press(VK_LEFT, 0, 2)));
  EXPECT_EQ(decodeKey(bytes), scan(0x4B));
  EXPECT_EQ(decodeKey(bytes), scan(0x4B));
}

}  // namespace
}  // namespace vel2lis
