/*
 * Holds a chunk's bytes, lines, texts and notices in growing buffers that are emptied between
 * chunks. Entries refer to each other by offset or index, not by pointer, so they stay valid when
 * a buffer moves. Additions that touch two containers undo the first if the second fails.
 */
#include "convert/chunk.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "console/cp437.hpp"

namespace vel2lis {

char* RawText::roomFor(std::size_t count) {
  if (count > capacity_ - size_) {
    // Holding 100 of 128 bytes and asked for 50 more, this takes 256; from nothing, it takes just
    // the count.
    const std::size_t capacity = std::max(size_ + count, 2 * capacity_);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  return bytes_.get() + size_;
}

void RawText::assign(std::string_view bytes) {
  // Emptied first, so that growing copies none of the old bytes.
  size_ = 0;
  if (bytes.empty()) return;
  std::memcpy(roomFor(bytes.size()), bytes.data(), bytes.size());
  size_ = bytes.size();
}

void Texts::add(std::string_view text) {
  const std::size_t size = bytes_.size();
  try {
    bytes_ += text;
    bytes_ += ending_;
    ends_.push_back(bytes_.size());
  } catch (...) {
    // Cuts off a text whose end was not noted, as the next one would otherwise seem to begin with
    // it.
    bytes_.resize(size);
    throw;
  }
}

std::uint32_t NoticeKinds::indexOf(int slot, std::string_view text, std::uint8_t onceFlag, bool encodeGlyphs) {
  // Constants are laid out a few bytes apart at least: their places spread.
  std::uint32_t& place = places_[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % kPlaces];
  if (place != 0) {
    const NoticeKind& known = kinds_[place - 1];
    if (known.text.data() == text.data() && known.text.size() == text.size() && known.slot == slot &&
        known.onceFlag == onceFlag) {
      return place - 1;
    }
  }
  add(slot, text, onceFlag, encodeGlyphs);
  // Set only once the kind is added: the first kind stores 1 and returns 0, leaving 0 to mean a
  // free place.
  place = static_cast<std::uint32_t>(kinds_.size());
  return place - 1;
}

void NoticeKinds::add(int slot, std::string_view text, std::uint8_t onceFlag, bool encodeGlyphs) {
  const std::size_t start = glyphs_.size();
  try {
    if (encodeGlyphs) appendGlyphs(glyphs_, text);
    kinds_.push_back({slot, onceFlag, static_cast<std::uint32_t>(glyphs_.size() - start), start, text});
  } catch (...) {
    glyphs_.resize(start);
    throw;
  }
}

void NoticeKinds::clear() noexcept {
  kinds_.clear();
  glyphs_.clear();
  // A place left over would index into the emptied kinds.
  std::fill(std::begin(places_), std::end(places_), 0);
}

// Needs at least one text.
void Texts::dropLast() noexcept {
  ends_.pop_back();
  bytes_.resize(ends_.empty() ? 0 : ends_.back());
}

// The line reader and first line number are left alone; the cutter sets both for each chunk.
void Chunk::clear() {
  text.cutTo(0);
  failureAtEnd = nullptr;
  lines.clear();
  assembled.clear();
  lineEndsSeen = {};
  readFailure = nullptr;
  readFailedBeforeLineStart = false;
  output.clear();
  log.clear();
  messages.clear();
  messageEnds.clear();
  notices.clear();
  noticeKinds.clear();
  onceSpans.clear();
  switches.clear();
  failure = nullptr;
}

void Chunk::addLine(std::string_view line, std::int32_t position) {
  const std::string_view all = text.view();
  // An empty line may point anywhere, so it goes to the assembled ones with length 0.
  if (!line.empty() && line.data() >= all.data() && line.data() + line.size() <= all.data() + all.size()) {
    lines.push_back(ChunkLine{false, static_cast<std::size_t>(line.data() - all.data()), line.size(), position});
    return;
  }
  // The start is taken before appending: after 12 assembled bytes, a 5-byte line starts at 12.
  lines.push_back(ChunkLine{true, assembled.size(), line.size(), position});
  assembled += line;
}

}  // namespace vel2lis
