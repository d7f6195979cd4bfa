#include "batch/batch_messages.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/cp437.hpp"

namespace vel2lis {

namespace {

// "LINE: " after "NAME:", or " " for line 0.
void appendLineLead(std::string& into, std::int64_t line) {
  if (line > 0) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, line).ptr;
    into.append(digits, static_cast<std::size_t>(end - digits));
    into += ':';
  }
  into += ' ';
}

// A slot that fails to fill is left empty: never bytes beside part of what
// they stand for.
template <typename Fill>
void fillOrEmpty(PaddedBytes& bytes, Fill fill) {
  bytes.clear();
  try {
    fill(bytes.unpadded());
    bytes.pad();
  } catch (...) {
    bytes.clear();
    throw;
  }
}

void fillGlyphLine(PaddedBytes& line, std::string_view text) {
  fillOrEmpty(line, [text](std::string& bytes) {
    appendGlyphs(bytes, text);
    bytes += '\n';
  });
}

// Whether two runs of n bytes are the same, eight at a time: a text held is
// short, and compared once for every message.
bool sameBytes(const char* a, const char* b, std::size_t n) noexcept {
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

}  // namespace

void PaddedBytes::clear() noexcept { keepFirst(0); }

void PaddedBytes::keepFirst(std::size_t length) noexcept {
  length_ = std::min(length, length_);
  bytes_.resize(length_);
}

void PaddedBytes::pad() {
  length_ = bytes_.size();
  bytes_.resize((length_ / kBlock + 1) * kBlock);
}

char* PaddedBytes::copyTo(char* out) const noexcept {
  for (std::size_t at = 0; at < length_; at += kBlock) std::memcpy(out + at, bytes_.data() + at, kBlock);
  return out + length_;
}

// The texts of one kind differ in their last bytes (the code they name) and
// kinds differ in length.
std::size_t GlyphMemo::slotOf(std::string_view text) noexcept {
  std::size_t mix = 31u * text.size();
  if (!text.empty()) mix += 131u * static_cast<unsigned char>(text.back());
  if (text.size() >= 2) mix += 7u * static_cast<unsigned char>(text[text.size() - 2]);
  return mix % std::tuple_size_v<decltype(slots_)>;
}

const PaddedBytes& GlyphMemo::glyphLineOf(std::string_view text) {
  Slot& slot = slots_[slotOf(text)];
  const bool held = slot.glyphLine.size() != 0 && slot.text.size() == text.size() &&
                    sameBytes(slot.text.data(), text.data(), text.size());
  if (!held) {
    slot.text.clear();
    fillGlyphLine(slot.glyphLine, text);
    try {
      slot.text.assign(text);
    } catch (...) {
      slot.glyphLine.clear();
      throw;
    }
  }
  return slot.glyphLine;
}

void appendMessage(std::string& into, std::string_view name, std::int64_t line, std::string_view label,
                   std::string_view text, GlyphMemo& memo) {
  into.append(name);
  into += ':';
  appendLineLead(into, line);
  into.append(label);
  if (text.size() > GlyphMemo::kLongestKept) {
    appendGlyphs(into, text);
    into += '\n';
  } else {
    into.append(memo.glyphLineOf(text).view());
  }
}

char* MessageRun::room(std::size_t most) {
  const std::size_t needed = size_ + most + PaddedBytes::kBlock;
  if (needed > capacity_) {
    const std::size_t capacity = std::max(needed, 2 * capacity_);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  return bytes_.get() + size_;
}

const PaddedBytes& MessageLines::glyphLineOf(std::string_view text) {
  if (text.size() <= GlyphMemo::kLongestKept) return memo_.glyphLineOf(text);
  fillGlyphLine(longLine_, text);
  return longLine_;
}

// The lead keeps "NAME:" from one line to the next.
void MessageLines::newLead(std::int64_t line) {
  const std::size_t nameLength = name_.size() + 1;
  if (lead_.size() < nameLength) {
    fillOrEmpty(lead_, [&](std::string& bytes) {
      bytes.append(name_);
      bytes += ':';
      appendLineLead(bytes, line);
    });
    return;
  }
  lead_.keepFirst(nameLength);
  std::string& bytes = lead_.unpadded();
  try {
    appendLineLead(bytes, line);
    lead_.pad();
  } catch (...) {
    lead_.clear();
    throw;
  }
}

void MessageLines::append(MessageRun& into, std::int64_t line, std::string_view label, std::string_view text) {
  if (line != leadLine_) {
    leadLine_ = -1;
    newLead(line);
    leadLine_ = line;
  }
  const PaddedBytes& glyphLine = glyphLineOf(text);
  char* out = into.room(lead_.size() + label.size() + glyphLine.size());
  out = lead_.copyTo(out);
  out = std::copy(label.begin(), label.end(), out);
  into.grewTo(glyphLine.copyTo(out));
}

}  // namespace vel2lis
