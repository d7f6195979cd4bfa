// The batch program's warnings and failures, "NAME:LINE: TEXT" lines with
// the text's code page 437 glyphs in UTF-8. A document may hold millions of
// logged codes whose texts are a few constants: their glyphs are worked out
// once while those texts keep coming back, and a line's "NAME:LINE: " once
// for all its messages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vel2lis {

// Bytes kept with zeros after them up to a whole number of blocks, so that
// they are copied a block at a time.
class PaddedBytes {
 public:
  static constexpr std::size_t kBlock = 16;
  std::string_view view() const noexcept { return std::string_view(bytes_).substr(0, length_); }
  std::size_t size() const noexcept { return length_; }
  // Empties it, or keeps the bytes' first; then append to unpadded() as
  // many times as needed, and pad once.
  void clear() noexcept;
  void keepFirst(std::size_t length) noexcept;
  std::string& unpadded() noexcept { return bytes_; }
  void pad();
  // Copies the bytes to out, and up to kBlock - 1 bytes of padding after
  // them. Gives the end of the bytes.
  char* copyTo(char* out) const noexcept;

 private:
  std::string bytes_;
  std::size_t length_ = 0;
};

// The glyphs of the texts seen last, a few of them, each in the slot its
// length and last bytes choose.
class GlyphMemo {
 public:
  // The glyphs of text as UTF-8 and a line end, good until the next call.
  const PaddedBytes& glyphLineOf(std::string_view text);

  // Texts longer than this are rarely told twice: theirs are not kept.
  static constexpr std::size_t kLongestKept = 96;

 private:
  struct Slot {
    std::string text;
    PaddedBytes glyphLine;
  };
  static std::size_t slotOf(std::string_view text) noexcept;

  std::array<Slot, 128> slots_;
};

// Appends "NAME:LINE: LABELTEXT\n" (LINE left out with its colon when 0),
// the label as it is and the text as its glyphs.
void appendMessage(std::string& into, std::string_view name, std::int64_t line, std::string_view label,
                   std::string_view text, GlyphMemo& memo);

// Messages in runs, in storage kept from one run to the next and never
// filled before it is written.
class MessageRun {
 public:
  std::string_view text() const noexcept { return {bytes_.get(), size_}; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  void cutTo(std::size_t size) noexcept { size_ = size; }
  // Room at the end for most bytes and the padding of a block after them.
  char* room(std::size_t most);
  void grewTo(const char* end) noexcept { size_ = static_cast<std::size_t>(end - bytes_.get()); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// One document's messages in document order.
class MessageLines {
 public:
  explicit MessageLines(std::string_view name) : name_(name) {}
  // Adds the message whole, or nothing when an allocation fails.
  void append(MessageRun& into, std::int64_t line, std::string_view label, std::string_view text);

 private:
  const PaddedBytes& glyphLineOf(std::string_view text);
  void newLead(std::int64_t line);

  std::string name_;
  PaddedBytes lead_;
  std::int64_t leadLine_ = -1;
  GlyphMemo memo_;
  PaddedBytes longLine_;
};

}  // namespace vel2lis
