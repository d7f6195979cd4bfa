// Hands the results of translated chunks to the target and the events in
// document order. A chunk's lines are announced, then its results handed
// over at once, each kind (output, log lines and messages, notices) as the
// one-thread loop gives it; an announcement that stops the join stops it
// after the line before, as in that loop, and the state is left as it
// leaves it. A write that fails stops the hand-over where it fails: what
// the chunk gave of the other kinds may then not all be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/chunk.hpp"
#include "convert/conversion_state.hpp"
#include "convert/document_conversion.hpp"

namespace vel2lis {

class ChunkJoin {
 public:
  ChunkJoin(ConversionState& state, TranslationTarget& target, DocumentEvents& events, std::int64_t firstLineNumber);

  // Whatever stops the join, the state's current line is kept as the
  // one-thread loop would keep it, beyond the chunk's storage.
  void join(Chunk& chunk);
  // Once no thread reads the input any more: the last line becomes the
  // input's, as when the lines are read one after the other, and the line
  // ends met are added to what the input has seen.
  void finish(InputReader& input);

 private:
  void joinLines(Chunk& chunk);
  void announceLines(const Chunk& chunk);
  void handOverTo(const Chunk& chunk, const ChunkLine& line);
  void writeOutputTo(const Chunk& chunk, std::size_t end, std::int64_t lineNumber);
  std::size_t lineEndingNear(const Chunk& chunk, std::size_t limit) const;
  void writeLogLines(const Chunk& chunk, std::size_t to);
  std::size_t showNotices(const Chunk& chunk, std::size_t from, std::size_t end);
  enum class NoticeDrawing { fromGlyphs, selectionHeld, alone };
  NoticeDrawing drawingOf(const Chunk& chunk, std::size_t i, std::size_t end) const;
  void setOnceFlags(std::uint8_t flags) noexcept;
  std::uint8_t onceFlagsSet() const noexcept;
  std::size_t lastOfHeldSpan(const Chunk& chunk, std::size_t i, std::size_t end);
  void showNotice(const Chunk& chunk, std::size_t i, std::size_t end);
  void selectHeldSlot(const Chunk& chunk) noexcept;
  void endWithFailures(const Chunk& chunk);
  void carryLastLine(const Chunk& chunk);

  ConversionState& state_;
  TranslationTarget& target_;
  DocumentEvents& events_;
  std::int64_t lineNumber_;
  std::string lastLine_;
  InputReader::LineEndsSeen lineEndsSeen_;
  // Where the chunk being joined stands: how much of each kind of result
  // was handed over.
  std::size_t outputFrom_ = 0;
  std::int64_t firstLineNumber_ = 0;  // of the chunk's first line
  std::size_t messagesFrom_ = 0;
  std::size_t linesMessagesEnd_ = 0;
  std::size_t logFrom_ = 0;
  std::size_t noticeFrom_ = 0;
  std::size_t spanFrom_ = 0;  // the first of the chunk's once-notice spans not passed yet
  TextSink* logLinesSink_ = nullptr;  // the target's, asked once a chunk
  std::int64_t bookmarksBefore_ = 0;
  std::int32_t toggleBefore_ = 0;
  // The notice whose slot selection is held back, if any.
  static constexpr std::size_t kNoneHeld = SIZE_MAX;
  std::size_t heldSelection_ = kNoneHeld;
  std::vector<SlottedLine> run_;  // the notices shown at once
};

}  // namespace vel2lis
