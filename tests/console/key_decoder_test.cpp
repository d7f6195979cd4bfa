// The keys of a terminal: the bytes a key press sends decoded into DOS keys,
// and the editing of the line typed at the prompt.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <deque>

#include "scripted_keyboard.hpp"
#include "console/key_decoder.hpp"
#include "console/line_editor.hpp"
#include "console/transcript_console.hpp"
#include "temp_dir.hpp"
#include "platform/descriptor_channel.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;

// Lies outside 0 to 255, so it can stand in the same list as real bytes and never be taken for
// one.
constexpr int kPause = -1;  // the terminal sends nothing for longer than any timeout

// Bytes as a terminal sends them, with pauses between some of them.
class ScriptedBytes final : public KeyBytes {
 public:
  explicit ScriptedBytes(std::vector<int> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  // A wait without limit (negative timeout) skips the pauses at the front and returns the byte
  // behind them. A limited wait uses up one pause and returns its -1 as a timeout. With 0x1b,
  // kPause, 'x' queued, next(-1) gives 0x1b, a timed call then gives -1, and 'x' is left for the
  // next key.
  int next(int timeoutMs) override {
    timeouts.push_back(timeoutMs);
    while (!bytes_.empty() && bytes_.front() == kPause && timeoutMs < 0) bytes_.pop_front();
    // A script that has run out reads as silence even when the wait has no limit, so a decoder
    // that asks for too much gets -1 and the test does not hang.
    if (bytes_.empty()) return -1;
    const int byte = bytes_.front();
    bytes_.pop_front();
    return byte;
  }
  // Goes in front of all that is still queued, so it is the very next byte read.
  void putBack(unsigned char byte) override { bytes_.push_front(byte); }
  // A pause still queued counts as unread: decodeAll would then call decodeKey once more and add
  // another entry to its list.
  bool empty() const { return bytes_.empty(); }
  // One entry for each call of next, in order, whether it gave a byte or a timeout.
  std::vector<int> timeouts;

 private:
  std::deque<int> bytes_;
};

std::vector<int> bytesOf(std::string_view text) {
  std::vector<int> bytes;
  // Where char is signed, a plain conversion would make high bytes negative, and 0xFF would become
  // -1, the value of kPause.
  for (const char c : text) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

// Decodes until the script is used up. A swallowed sequence stays in the list as an empty string,
// so tests can tell one ignored key from no key.
std::vector<std::string> decodeAll(std::vector<int> bytes) {
  ScriptedBytes source(std::move(bytes));
  std::vector<std::string> keys;
  while (!source.empty()) keys.push_back(decodeKey(source));
  return keys;
}

// The braces build a string of exactly two bytes, zero and then the code; made from a C string, it
// would end at the zero.
std::string scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

struct KeyCase {
  const char* name;
  std::string sent;
  std::string key;
};

// Each sequence must come out as a one-entry list, so one call of decodeKey has to consume all of
// it. If "\x1b[99~" left its "~" unread, that byte would show up as a second key.
TEST(KeyDecoder, SequencesOfOneKey) {
  const KeyCase cases[] = {
      {"letter", "a", "a"},
      {"enter", "\r", "\r"},
      {"delete byte is backspace", "\x7f", "\b"},
      {"up", "\x1b[A", scan(0x48)},
      {"down", "\x1b[B", scan(0x50)},
      {"right", "\x1b[C", scan(0x4D)},
      {"left", "\x1b[D", scan(0x4B)},
      {"up in application mode", "\x1bOA", scan(0x48)},
      {"ctrl right", "\x1b[1;5C", scan(0x4D)},
      {"home", "\x1b[H", scan(0x47)},
      {"end", "\x1b[F", scan(0x4F)},
      {"home as 1~", "\x1b[1~", scan(0x47)},
      {"home as 7~", "\x1b[7~", scan(0x47)},
      {"insert", "\x1b[2~", scan(0x52)},
      {"delete", "\x1b[3~", scan(0x53)},
      {"end as 4~", "\x1b[4~", scan(0x4F)},
      {"page up", "\x1b[5~", scan(0x49)},
      {"page down", "\x1b[6~", scan(0x51)},
      {"F1 ss3", "\x1bOP", scan(0x3B)},
      {"F4 ss3", "\x1bOS", scan(0x3E)},
      {"F1 tilde", "\x1b[11~", scan(0x3B)},
      {"F5", "\x1b[15~", scan(0x3F)},
      {"F6", "\x1b[17~", scan(0x40)},
      {"F10", "\x1b[21~", scan(0x44)},
      {"F11", "\x1b[23~", scan(0x85)},
      {"F12", "\x1b[24~", scan(0x86)},
      {"shift F5", "\x1b[15;2~", scan(0x3F)},
      {"linux console F1", "\x1b[[A", scan(0x3B)},
      {"linux console F5", "\x1b[[E", scan(0x3F)},
      {"unknown final letter is swallowed", "\x1b[Z", ""},
      {"unknown number is swallowed", "\x1b[99~", ""},
      {"unknown linux console key is swallowed", "\x1b[[Z", ""},
      {"endless number does not overflow", "\x1b[" + std::string(40, '9') + "~", ""},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decodeAll(bytesOf(c.sent)), std::vector<std::string>{c.key}) << c.name;
  }
}

// The input is a list of ints because a pause cannot be written inside a string.
struct PausedCase {
  const char* name;
  std::vector<int> sent;
  std::vector<std::string> keys;
};

// A sequence broken off by a pause comes out as a lone Escape and the bytes read after it are
// dropped: 0x1b [ 1 5, pause, k gives Escape and "k", with no "[", "1" or "5". Without a pause, a
// letter straight after Escape is still a key of its own.
TEST(KeyDecoder, LoneEscapeAndSequencesCutShort) {
  const std::string escape = "\x1b";
  const PausedCase cases[] = {
      {"escape alone", {0x1b, kPause}, {escape}},
      {"escape then a letter later", {0x1b, kPause, 'x'}, {escape, "x"}},
      {"alt and a letter", {0x1b, 'x'}, {escape, "x"}},
      {"two escapes", {0x1b, 0x1b, kPause}, {escape, escape}},
      {"escape bracket cut short", {0x1b, '[', kPause}, {escape}},
      {"escape O cut short", {0x1b, 'O', kPause}, {escape}},
      {"number cut short", {0x1b, '[', '1', '5', kPause, 'k'}, {escape, "k"}},
      {"linux console key cut short", {0x1b, '[', '[', kPause}, {escape}},
      {"arrow then a letter", {0x1b, '[', 'A', 'q'}, {scan(0x48), "q"}},
  };
  for (const PausedCase& c : cases) {
    EXPECT_EQ(decodeAll(c.sent), c.keys) << c.name;
  }
}

TEST(KeyDecoder, WaitsForeverOnlyForTheFirstByteOfAKey) {
  ScriptedBytes source({0x1b, '[', '3', '~'});
  EXPECT_EQ(decodeKey(source), scan(0x53));
  // The list counts calls of next, not bytes: four bytes here take five waits. Changing how often
  // decodeKey reads or puts back a byte changes this list even when the key stays right.
  EXPECT_EQ(source.timeouts, (std::vector<int>{-1, escapeSequenceTimeoutMs, escapeSequenceTimeoutMs,
                                               escapeSequenceTimeoutMs, escapeSequenceTimeoutMs}));
}

struct EditCase {
  const char* name;
  std::vector<std::string> keys;
  std::string line;
  // Counted in bytes, not characters: after "a", a two-byte character and "b" it is 4.
  std::size_t cursor;
};

const std::string kLeft = scan(0x4B), kRight = scan(0x4D), kHome = scan(0x47), kEnd = scan(0x4F), kDelete = scan(0x53);

// In the case that steps over a character, the cursor goes from 3 to 2 to 0, since the second Left
// crosses both bytes of the character. Typing "a" puts it at 1, and the two Rights take it to 3
// and then 4.
TEST(LineEditing, KeysEditTheLineAtTheCursor) {
  const EditCase cases[] = {
      {"typing", {"a", "b", "c"}, "abc", 3},
      {"backspace", {"a", "b", "\b"}, "a", 1},
      {"backspace at the start", {"\b", "a"}, "a", 1},
      {"insert after left", {"a", "c", kLeft, "b"}, "abc", 2},
      {"home then type", {"b", "c", kHome, "a"}, "abc", 1},
      {"delete under the cursor", {"a", "x", "b", kLeft, kLeft, kDelete}, "ab", 1},
      {"delete at the end", {"a", kDelete}, "a", 1},
      {"right stops at the end", {"a", kRight, kRight}, "a", 1},
      {"left stops at the start", {"a", kLeft, kLeft}, "a", 0},
      {"end after home", {"a", "b", kHome, kEnd, "c"}, "abc", 3},
      {"control bytes and unknown keys change nothing", {"a", "\x01", scan(0x48), "\x1b"}, "a", 1},
      {"high bytes are typed", {"\x82"}, "\x82", 1},
      // A name's UTF-8 character is edited whole; other high bytes one by one.
      {"backspace rubs out a whole character", {"a", "\xC3", "\xA9", "\b"}, "a", 1},
      {"left and right step over a character",
       {"\xC3", "\xA9", "b", kLeft, kLeft, "a", kRight, kRight},
       "a\xC3\xA9"
       "b",
       4},
      {"delete takes a whole character", {"\xE2", "\x82", "\xAC", "x", kHome, kDelete}, "x", 0},
      {"bytes of no character go one by one", {"\xC3", "x", kLeft, kLeft, kDelete}, "x", 0},
  };
  for (const EditCase& c : cases) {
    LineEdit edit;
    for (const std::string& key : c.keys) applyEdit(key, edit);
    EXPECT_EQ(edit.line, c.line) << c.name;
    EXPECT_EQ(edit.cursor, c.cursor) << c.name;
  }
}

// applyEdit tells whether the key changed anything. In a full line a letter is refused and the
// text stays as it was, Right has nowhere to go from the end, and Backspace still works.
TEST(LineEditing, TheLineStopsAtItsLongest) {
  LineEdit edit;
  for (std::size_t i = 0; i < maxTypedLine; ++i) ASSERT_TRUE(applyEdit("x", edit));
  EXPECT_FALSE(applyEdit("y", edit));
  EXPECT_EQ(edit.line, std::string(maxTypedLine, 'x'));
  EXPECT_FALSE(applyEdit(kRight, edit));
  EXPECT_TRUE(applyEdit("\b", edit));
}

// A plain screen drawn into a file: what a line typed on it leaves there.
struct PlainScreenTyping {
  std::string typed;
  std::string shown;
};

// The text in before sets the column where typing starts, which decides where the echo wraps.
PlainScreenTyping typeOnPlainScreen(std::string_view before, const std::string& keys) {
  testkit::TempDir dir;
  const std::string path = dir.file("screen").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  PlainScreenTyping result;
  {
    // These live in an inner block so that they are destroyed, the channel last, before the
    // descriptor is closed and the file read back.
    DescriptorChannel channel(fd);
    TranscriptConsole screen(channel);
    screen.writeText(before);
    ScriptedKeyboard keyboard(screen, keys);
    result.typed = typeLineOnPlainScreen(keyboard, screen);
    // Shows where Enter left the cursor: had the typed line not been ended, "next" would follow it
    // on the same row.
    screen.writeLine("next");
    EXPECT_EQ(screen.column(), 0);
  }
  ::close(fd);
  result.shown = testkit::readFile(path);
  return result;
}

// On a plain screen, the echo of each typed byte is on the screen before
// the next key is read, and Backspace rubs out the last one.
TEST(LineEditing, PlainScreenEchoesAsTypedAndRubsOut) {
  // Rubbing out X is drawn as back, space, back. The Left key in the middle neither enters the
  // line nor leaves a mark on the screen.
  const PlainScreenTyping result = typeOnPlainScreen(":> ", "livrX\be" + scan(0x4B) + ".89t\r");
  EXPECT_EQ(result.typed, "livre.89t");
  EXPECT_EQ(result.shown, ":> livrX\b \be.89t\nnext\n");
}

TEST(LineEditing, PlainScreenRubOutNeverClimbsARow) {
  // With 79 columns taken, "a" fills the 80th and "b" wraps. The second Backspace draws nothing
  // but still removes "a" from the line, so the typed text is empty.
  const PlainScreenTyping result = typeOnPlainScreen(std::string(79, 'p'), "ab\b\b\r");
  EXPECT_EQ(result.typed, "");
  // "b" went to the next row and is rubbed out there; "a" stays drawn above.
  EXPECT_EQ(result.shown, std::string(79, 'p') + "a\nb\b \b\nnext\n");
}

}  // namespace
}  // namespace vel2lis
