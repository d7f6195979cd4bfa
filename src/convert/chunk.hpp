// A chunk of a document shared out: its bytes from a line start to a line
// end, its lines, and everything translating them gave, kept apart until
// the calling thread hands it over in document order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_sink.hpp"
#include "input/input_reader.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

// Output of a chunk, kept whole in one buffer that grows as needed: where
// a byte stands in the buffer is where it stands in the chunk's output.
class ChunkOutput final : public TextSink {
 public:
  ChunkOutput() { growTo(kFirstCapacity); }
  ChunkOutput(const ChunkOutput&) = delete;
  ChunkOutput& operator=(const ChunkOutput&) = delete;

  std::size_t written() const noexcept { return buffered(); }
  std::string_view view() const noexcept { return pending(); }
  // The output, to correct in place.
  std::span<char> text() noexcept { return {bytes_.get(), buffered()}; }
  void clear() noexcept { emptyBuffer(); }

 private:
  static constexpr std::size_t kFirstCapacity = 64 * 1024;

  void overflow(std::string_view bytes) override {
    growTo(std::max(2 * capacity(), buffered() + bytes.size() + 1));
    write(bytes);
  }
  void growTo(std::size_t capacity) {
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    const std::string_view held = pending();
    if (!held.empty()) std::memcpy(larger.get(), held.data(), held.size());
    bytes_ = std::move(larger);
    useLargerBuffer(bytes_.get(), capacity);
  }

  std::unique_ptr<char[]> bytes_;
};

// Texts kept one after another in one string, each followed by the same
// ending: a reused chunk needs no allocation for them, and a run of them
// is written at once.
class Texts {
 public:
  explicit Texts(std::string_view ending = {}) : ending_(ending) {}
  // All or nothing: a failure to allocate leaves the texts as they were.
  void add(std::string_view text);
  void dropLast() noexcept;
  std::size_t size() const noexcept { return ends_.size(); }
  // The text alone.
  std::string_view operator[](std::size_t i) const { return withEndings(i, i + 1).substr(0, length(i)); }
  // Texts from up to to, with their endings.
  std::string_view withEndings(std::size_t from, std::size_t to) const {
    const std::size_t start = from == 0 ? 0 : ends_[from - 1];
    return std::string_view(bytes_).substr(start, (to == 0 ? 0 : ends_[to - 1]) - start);
  }
  void clear() noexcept {
    bytes_.clear();
    ends_.clear();
  }

 private:
  std::size_t length(std::size_t i) const { return ends_[i] - (i == 0 ? 0 : ends_[i - 1]) - ending_.size(); }

  std::string_view ending_;
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// No once-flag: the notice shows every time.
inline constexpr std::uint8_t kEveryTime = 0xFF;

// A notice a chunk gives, as many times as it gives it.
struct NoticeKind {
  int slot;
  std::uint8_t onceFlag;  // its place in TranslationState::onceFlags, or kEveryTime
  std::uint32_t glyphsLength;  // 0 when they are not encoded
  std::size_t glyphsStart;  // in the kinds' glyphs
  std::string_view text;  // one of the translator's constants: it outlives the chunk
};

// The kinds of notice of a chunk, each kept once with its glyphs encoded
// if asked, for its notices to name by index. A text is known by where it
// stands, since notice texts are constants; two kinds met in turn that
// take the same place here are only kept once more.
class NoticeKinds {
 public:
  // All or nothing: a failure to allocate leaves the kinds as they were.
  std::uint32_t indexOf(int slot, std::string_view text, std::uint8_t onceFlag, bool encodeGlyphs);
  const NoticeKind& operator[](std::uint32_t index) const noexcept { return kinds_[index]; }
  std::string_view glyphsOf(const NoticeKind& kind) const noexcept {
    return std::string_view(glyphs_).substr(kind.glyphsStart, kind.glyphsLength);
  }
  std::size_t size() const noexcept { return kinds_.size(); }
  void clear() noexcept;

 private:
  static constexpr std::size_t kPlaces = 64;

  void add(int slot, std::string_view text, std::uint8_t onceFlag, bool encodeGlyphs);

  std::vector<NoticeKind> kinds_;
  std::string glyphs_;
  std::uint32_t places_[kPlaces] = {};  // 1 + the index of the kind met last at each, 0 for none
};

// Consecutive notices that each have a once-flag, and which flags they
// have (bit i: flag i): once those are set, the join passes over them all
// at once, since each only selects its slot for the next to select again.
struct OnceNoticeSpan {
  std::size_t begin;
  std::size_t end;
  std::uint8_t flags;
};

// Storage for a chunk's bytes that grows without being filled first and is
// kept from one chunk to the next.
class RawText {
 public:
  std::size_t size() const noexcept { return size_; }
  std::string_view view() const noexcept { return {bytes_.get(), size_}; }
  char* data() noexcept { return bytes_.get(); }
  // Where count more bytes may be put; added() then takes them.
  char* roomFor(std::size_t count);
  void added(std::size_t count) noexcept { size_ += count; }
  void assign(std::string_view bytes);
  void cutTo(std::size_t size) noexcept { size_ = size; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A line of a chunk, and where its results end in the chunk's lists.
struct ChunkLine {
  bool assembled = false;  // the line is in the chunk's assembled lines, not in its text as it stands
  std::size_t start = 0;
  std::size_t length = 0;
  std::int32_t position = 0;
  std::int32_t endPosition = 0;  // where translation left the scan: the line's end, or the failure
  std::size_t outputEnd = 0;
  std::size_t logEnd = 0;
  std::size_t noticeEnd = 0;
  // Page breaks and the parity of style switches, from the chunk's start to the line's end.
  std::int64_t bookmarks = 0;
  std::int32_t switchParity = 0;
  // The once-flags of the notices given from the chunk's start to the
  // line's end (bit i: flag i), for a target that shows no notices.
  std::uint8_t onceFlagsMet = 0;
};

struct Chunk {
  // Cut: the document's bytes from a line start to a line end (or to the
  // input's end), and a failure of reading right after them, if any.
  RawText text;
  std::exception_ptr failureAtEnd;
  // Its lines, read from text by the reader's own rule: most view text as
  // it stands, the others (zero bytes dropped, LF bytes taken) are put
  // together in assembled. The messages of log lines name their line.
  InputReader lineReader{1};
  std::vector<ChunkLine> lines;
  std::string assembled;
  InputReader::LineEndsSeen lineEndsSeen;
  std::int64_t firstLineNumber = 0;
  // A failure of reading after the last line, and whether it came before
  // the next line's start was announced (asking for the end of input) or
  // after (reading the line).
  std::exception_ptr readFailure;
  bool readFailedBeforeLineStart = false;

  // Translated, each line's results after the one before's. Style switch
  // tokens are written as if the toggle were 0 at the chunk's start;
  // switches holds where their digits are, to flip when it was 1.
  ChunkOutput output;
  Texts log{lineEnd};
  std::string messages;  // for a target that shows log lines as messages
  std::vector<std::size_t> messageEnds;  // each log line's message ends there
  std::vector<std::uint32_t> notices;  // each its kind's index
  NoticeKinds noticeKinds;
  std::vector<OnceNoticeSpan> onceSpans;
  std::vector<std::size_t> switches;
  std::exception_ptr failure;  // of translating the last line of lines

  void clear();
  std::string_view line(const ChunkLine& at) const {
    return (at.assembled ? std::string_view(assembled) : text.view()).substr(at.start, at.length);
  }
  // Keeps a line read from text: where it stands, or a copy.
  void addLine(std::string_view line, std::int32_t position);
  const NoticeKind& notice(std::size_t i) const noexcept { return noticeKinds[notices[i]]; }
  // The glyphs encoded for notice i: empty where they were not.
  std::string_view glyphsOf(std::size_t i) const noexcept { return noticeKinds.glyphsOf(notice(i)); }
};

}  // namespace vel2lis
