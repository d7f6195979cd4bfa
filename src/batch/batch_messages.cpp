/*
 * Builds the parts of a message that the header's inline code then copies out: the lead with name
 * and line number, and the glyph lines. A lead is rebuilt when the line number changes, a kept
 * glyph line when its slot holds another text. A build that throws empties its buffer, so the next
 * message starts afresh.
 */
#include "batch/batch_messages.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/cp437.hpp"

namespace vel2lis {

namespace {

// "LINE: " after "NAME:", or " " for line 0.
void appendLineLead(std::string& into, std::int64_t line) {
  if (line > 0) {
    // Ample for the 19 digits of the largest line number, so to_chars cannot fail.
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

}  // namespace

void PaddedBytes::clear() noexcept { keepFirst(0); }

void PaddedBytes::keepFirst(std::size_t length) noexcept {
  length_ = std::min(length, length_);
  bytes_.resize(length_);
}

void PaddedBytes::pad() {
  length_ = bytes_.size();
  // Adds 1 to 16 zeros, so copyTo may read whole blocks: 5 bytes become 16, and 16 become 32.
  bytes_.resize((length_ / kBlock + 1) * kBlock);
}

void GlyphMemo::refill(Slot& slot, std::string_view text) {
  slot.text.clear();
  fillGlyphLine(slot.glyphLine, text);
  try {
    slot.text.assign(text);
  } catch (...) {
    slot.glyphLine.clear();
    throw;
  }
}

void MessageRun::grow(std::size_t needed) {
  // Doubling keeps repeated copying cheap; needed wins on the first call, when capacity_ is 0.
  const std::size_t capacity = std::max(needed, 2 * capacity_);
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

const PaddedBytes& MessageLines::longGlyphLine(std::string_view text) {
  fillGlyphLine(longLine_, text);
  return longLine_;
}

// The lead keeps "NAME:" from one line to the next.
void MessageLines::newLead(std::int64_t line) {
  const std::size_t nameLength = name_.size() + 1;
  // Too short means emptied, by a new document or a failure. Otherwise "A:12: " is cut to "A:" and
  // gets "13: ".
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

}  // namespace vel2lis
