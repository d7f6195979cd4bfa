/*
 * Runs translateLine over a chunk's lines against a target that records into the chunk instead of
 * showing anything. After each line the sizes reached so far are stored in its ChunkLine, so a
 * line's results lie between the ends of the line before and its own. The translation state
 * belongs to the recorder and begins anew with each chunk, so its counts and flags run from the
 * chunk's start. What translation throws is not passed on but left in chunk.failure.
 */
#include "convert/chunk_recorder.hpp"

#include <iterator>
#include <stdexcept>

namespace vel2lis {

namespace {

// Takes what translation sends, for a chunk, with a state of its own.
class ChunkRecorder final : public TranslationTarget {
 public:
  ChunkRecorder(Chunk& chunk, const TranslationTarget* composer, NoticeRecording notices)
      : TranslationTarget(chunk.output, chunk.switches), chunk_(chunk), composer_(composer), notices_(notices) {}

  TranslationState state;
  std::int64_t lineNumber = 0;

  // Each result is kept whole or not at all: the lists stay in step when
  // an allocation fails.
  void writeLogLine(std::string_view text) override {
    chunk_.log.add(text);
    if (composer_ == nullptr) return;
    // Composing may throw with part of a message appended, and push_back with all of it: cutting
    // back to this size undoes both.
    const std::size_t messagesSize = chunk_.messages.size();
    try {
      composer_->composeLogMessage(chunk_.messages, lineNumber, text);
      chunk_.messageEnds.push_back(chunk_.messages.size());
    } catch (...) {
      chunk_.messages.resize(messagesSize);
      chunk_.log.dropLast();
      throw;
    }
  }
  // Every notice is kept, shown or not: its slot is selected each time.
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    const std::uint8_t flag = onceFlagOf(onceFlag);
    if (notices_ != NoticeRecording::onceFlags) record(slot, text, flag);
    // Set only once the notice is recorded, so one that fails leaves no flag behind. Flag index 2
    // sets the bit of value 4.
    if (flag != kEveryTime) onceFlagsMet |= static_cast<std::uint8_t>(1u << flag);
  }

  std::uint8_t onceFlagsMet = 0;  // from the chunk's start on

 private:
  void record(int slot, std::string_view text, std::uint8_t flag) {
    const bool encodeGlyphs = notices_ == NoticeRecording::noticesWithGlyphs && flag == kEveryTime;
    chunk_.notices.push_back(chunk_.noticeKinds.indexOf(slot, text, flag, encodeGlyphs));
    if (flag == kEveryTime) return;
    try {
      addToOnceSpans(flag);
    } catch (...) {
      chunk_.notices.pop_back();
      throw;
    }
  }
  // The notice just added, which has a once-flag, ends the last span or
  // starts one.
  void addToOnceSpans(std::uint8_t flag) {
    const std::size_t notice = chunk_.notices.size() - 1;
    const auto bit = static_cast<std::uint8_t>(1u << flag);
    // Notices 4 and 5 with flags 0 and 2 make one span from 4 to 6 with flags 5. Had notice 5 no
    // flag, a flagged notice 6 would start a new span, as the last one ends at 5.
    if (!chunk_.onceSpans.empty() && chunk_.onceSpans.back().end == notice) {
      chunk_.onceSpans.back().end = notice + 1;
      chunk_.onceSpans.back().flags |= bit;
      return;
    }
    chunk_.onceSpans.push_back({notice, notice + 1, bit});
  }
  // Which of the state's once-flags translation handed over.
  std::uint8_t onceFlagOf(const std::int32_t* onceFlag) const {
    if (onceFlag == nullptr) return kEveryTime;
    for (std::size_t i = 0; i < std::size(TranslationState::onceFlags); ++i) {
      // Compared by address, so the line must be translated with this recorder's own state; a flag
      // of another state ends in the throw below.
      if (onceFlag == &(state.*TranslationState::onceFlags[i])) return static_cast<std::uint8_t>(i);
    }
    throw std::logic_error("a notice's once-flag is not among the translation state's");
  }

  Chunk& chunk_;
  const TranslationTarget* composer_;
  const NoticeRecording notices_;
};

void noteLineEnd(ChunkLine& line, const Chunk& chunk, const ChunkRecorder& recorder) {
  const TranslationState& state = recorder.state;
  line.endPosition = state.position;
  line.outputEnd = chunk.output.written();
  line.logEnd = chunk.log.size();
  line.noticeEnd = chunk.notices.size();
  line.bookmarks = state.bookmarkCount;
  line.switchParity = state.styleToggle;
  line.onceFlagsMet = recorder.onceFlagsMet;
}

}  // namespace

NoticeRecording noticeRecordingFor(const TranslationTarget& target) {
  if (!target.showsNotices()) return NoticeRecording::onceFlags;
  return target.takesEncodedNotices() ? NoticeRecording::noticesWithGlyphs : NoticeRecording::notices;
}

void translateChunk(Chunk& chunk, const TranslationTarget* composer, NoticeRecording notices) {
  ChunkRecorder recorder(chunk, composer, notices);
  TranslationState& state = recorder.state;
  for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
    ChunkLine& line = chunk.lines[i];
    state.currentLine = chunk.line(line);
    state.position = line.position;
    recorder.lineNumber = chunk.firstLineNumber + static_cast<std::int64_t>(i);
    try {
      translateLine(state, recorder);
    } catch (...) {
      chunk.failure = std::current_exception();
    }
    // Done for a failing line too, so that what it gave before the failure still counts as its
    // results.
    noteLineEnd(line, chunk, recorder);
    if (chunk.failure) {
      // The failing line stays as the chunk's last. The lines after it are dropped, and so is a
      // reading failure, because translation's failure comes first.
      chunk.lines.resize(i + 1);
      chunk.readFailure = nullptr;
      break;
    }
  }
}

}  // namespace vel2lis
