#include "convert/chunk.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/cp437.hpp"

namespace vel2lis {

char* RawText::roomFor(std::size_t count) {
  if (count > capacity_ - size_) {
    const std::size_t capacity = std::max(size_ + count, 2 * capacity_);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  return bytes_.get() + size_;
}

void RawText::assign(std::string_view bytes) {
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
    bytes_.resize(size);
    throw;
  }
}

std::string_view::size_type NoticeGlyphs::glyphsOf(std::string_view text, std::uint32_t& length) {
  // Constants are laid out a few bytes apart at least: their places spread.
  Known& known = known_[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % kPlaces];
  if (known.text != text.data() || known.size != text.size()) {
    const std::size_t start = bytes_.size();
    try {
      appendGlyphs(bytes_, text);
    } catch (...) {
      bytes_.resize(start);
      throw;
    }
    known = {text.data(), text.size(), start, static_cast<std::uint32_t>(bytes_.size() - start)};
  }
  length = known.length;
  return known.start;
}

void NoticeGlyphs::clear() noexcept {
  bytes_.clear();
  std::fill(std::begin(known_), std::end(known_), Known{});
}

void Texts::dropLast() noexcept {
  ends_.pop_back();
  bytes_.resize(ends_.empty() ? 0 : ends_.back());
}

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
  onceSpans.clear();
  noticeGlyphs.clear();
  switches.clear();
  failure = nullptr;
}

void Chunk::addLine(std::string_view line, std::int32_t position) {
  const std::string_view all = text.view();
  if (!line.empty() && line.data() >= all.data() && line.data() + line.size() <= all.data() + all.size()) {
    lines.push_back(ChunkLine{false, static_cast<std::size_t>(line.data() - all.data()), line.size(), position});
    return;
  }
  lines.push_back(ChunkLine{true, assembled.size(), line.size(), position});
  assembled += line;
}

}  // namespace vel2lis
