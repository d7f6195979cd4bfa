// The batch program's warnings and failures, "NAME:LINE: TEXT" lines with
// the text's code page 437 glyphs in UTF-8. A document may hold millions of
// logged codes whose texts are a few constants: their glyphs are worked out
// once while those texts keep coming back, and a line's "NAME:LINE: " once
// for all its messages.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
  char* copyTo(char* out) const noexcept {
    for (std::size_t at = 0; at < length_; at += kBlock) std::memcpy(out + at, bytes_.data() + at, kBlock);
    return out + length_;
  }

 private:
  std::string bytes_;
  std::size_t length_ = 0;
};

// The glyphs of the texts seen last, a few of them, each in the slot its
// length and last bytes choose.
class GlyphMemo {
 public:
  // The glyphs of text as UTF-8 and a line end, good until the next call.
  const PaddedBytes& glyphLineOf(std::string_view text) {
    Slot& slot = slots_[slotOf(text)];
    const bool held = slot.glyphLine.size() != 0 && slot.text.size() == text.size() &&
                      sameBytes(slot.text.data(), text.data(), text.size());
    if (!held) refill(slot, text);
    return slot.glyphLine;
  }

  // Texts longer than this are rarely told twice: theirs are not kept.
  static constexpr std::size_t kLongestKept = 96;

 private:
  struct Slot {
    std::string text;
    PaddedBytes glyphLine;
  };
  // The texts of one kind differ in their last bytes (the code they name)
  // and kinds differ in length.
  static std::size_t slotOf(std::string_view text) noexcept {
    std::size_t mix = 31u * text.size();
    if (!text.empty()) mix += 131u * static_cast<unsigned char>(text.back());
    if (text.size() >= 2) mix += 7u * static_cast<unsigned char>(text[text.size() - 2]);
    return mix % kSlots;
  }
  // Whether two runs of n bytes are the same, eight at a time: a text held is
  // short, and compared once for every message.
  static bool sameBytes(const char* a, const char* b, std::size_t n) noexcept {
    if (n < 8) return std::equal(a, a + n, b);
    const auto wordsDiffer = [a, b](std::size_t at) {
      std::uint64_t left, right;
      std::memcpy(&left, a + at, 8);
      std::memcpy(&right, b + at, 8);
      return left != right;
    };
    for (std::size_t at = 0; at + 8 < n; at += 8) {
      if (wordsDiffer(at)) return false;
    }
    return !wordsDiffer(n - 8);  // the last eight, over what was compared
  }
  // A slot that fails to fill is left empty: never a text beside part of
  // its glyphs.
  static void refill(Slot& slot, std::string_view text);

  static constexpr std::size_t kSlots = 128;

  std::array<Slot, kSlots> slots_;
};

// Messages in runs, in storage kept from one run to the next and never
// filled before it is written.
class MessageRun {
 public:
  std::string_view text() const noexcept { return {bytes_.get(), size_}; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  void cutTo(std::size_t size) noexcept { size_ = size; }
  // Room at the end for most bytes and the padding of a block after them.
  char* room(std::size_t most) {
    const std::size_t needed = size_ + most + PaddedBytes::kBlock;
    if (needed > capacity_) grow(needed);
    return bytes_.get() + size_;
  }
  void grewTo(const char* end) noexcept { size_ = static_cast<std::size_t>(end - bytes_.get()); }

 private:
  void grow(std::size_t needed);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A document's messages, each "NAME:LINE: LABELTEXT\n" (LINE left out with
// its colon when 0), the label as it is and the text as its glyphs.
class MessageLines {
 public:
  MessageLines() = default;
  explicit MessageLines(std::string_view name) : name_(name) {}
  // For a thread that tells pieces of one document after another: each
  // document has a number of its own, never given to another.
  void forDocument(std::uint64_t number, std::string_view name) {
    if (number == document_) return;
    lead_.clear();
    leadLine_ = -1;
    name_.assign(name);
    document_ = number;
  }
  // Adds the message whole, or nothing when an allocation fails.
  void append(MessageRun& into, std::int64_t line, std::string_view label, std::string_view text) {
    leadFor(line);
    const PaddedBytes& glyphLine = glyphLineOf(text);
    char* out = into.room(lead_.size() + label.size() + glyphLine.size());
    out = lead_.copyTo(out);
    out = std::copy(label.begin(), label.end(), out);
    into.grewTo(glyphLine.copyTo(out));
  }
  // May leave part of the message when an allocation fails.
  void append(std::string& into, std::int64_t line, std::string_view label, std::string_view text) {
    leadFor(line);
    const PaddedBytes& glyphLine = glyphLineOf(text);
    into.append(lead_.view());
    into.append(label);
    into.append(glyphLine.view());
  }

 private:
  void leadFor(std::int64_t line) {
    if (line == leadLine_) return;
    leadLine_ = -1;
    newLead(line);
    leadLine_ = line;
  }
  const PaddedBytes& glyphLineOf(std::string_view text) {
    return text.size() <= GlyphMemo::kLongestKept ? memo_.glyphLineOf(text) : longGlyphLine(text);
  }
  const PaddedBytes& longGlyphLine(std::string_view text);
  void newLead(std::int64_t line);

  std::uint64_t document_ = 0;  // none
  std::string name_;
  PaddedBytes lead_;
  std::int64_t leadLine_ = -1;
  GlyphMemo memo_;
  PaddedBytes longLine_;
};

}  // namespace vel2lis
