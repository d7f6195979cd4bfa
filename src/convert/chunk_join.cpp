#include "convert/chunk_join.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vel2lis {

ChunkJoin::ChunkJoin(ConversionState& state, TranslationTarget& target, DocumentEvents& events,
                     std::int64_t firstLineNumber)
    : state_(state), target_(target), events_(events), lineNumber_(firstLineNumber), lastLine_(state.currentLine) {
  state_.currentLine = lastLine_;  // the reader's storage is read over
}

void ChunkJoin::finish(InputReader& input) {
  state_.currentLine = input.keepAsLine(lastLine_);
  input.addLineEndsSeen(lineEndsSeen_);
}

void ChunkJoin::join(Chunk& chunk) {
  try {
    joinLines(chunk);
  } catch (...) {
    lastLine_ = std::string(state_.currentLine);
    state_.currentLine = lastLine_;
    throw;
  }
}

void ChunkJoin::joinLines(Chunk& chunk) {
  lineEndsSeen_.add(chunk.lineEndsSeen);
  // The chunk was translated from a style toggle of 0; the digits of its
  // switch tokens are flipped when the toggle at its start is 1.
  if (state_.styleToggle != 0) {
    std::string& output = chunk.output.text();
    for (const std::size_t digit : chunk.switches) output[digit] ^= 1;  // '0' and '1'
  }
  outputFrom_ = linesOutputEnd_ = messagesFrom_ = linesMessagesEnd_ = logFrom_ = noticeFrom_ = 0;
  linesOutputLine_ = 0;
  firstLineNumber_ = lineNumber_;
  bookmarksBefore_ = state_.bookmarkCount;
  toggleBefore_ = state_.styleToggle;
  for (const ChunkLine& line : chunk.lines) {
    try {
      events_.lineStarting(lineNumber_++);
    } catch (...) {
      writeRuns(chunk);  // what the lines before gave is written first
      throw;
    }
    joinLine(chunk, line);
  }
  writeRuns(chunk);
  endWithFailures(chunk);
  carryLastLine(chunk);
}

void ChunkJoin::joinLine(const Chunk& chunk, const ChunkLine& line) {
  state_.currentLine = chunk.line(line);
  const std::int64_t lineNumber = lineNumber_ - 1;
  if (line.logEnd > logFrom_ || line.noticeEnd > noticeFrom_) {
    writeOutputTo(chunk, line.outputEnd, lineNumber);
    writeLogLines(chunk, line.logEnd);
    for (; noticeFrom_ < line.noticeEnd; ++noticeFrom_) showNotice(chunk, noticeFrom_);
  }
  linesOutputEnd_ = line.outputEnd;
  linesOutputLine_ =
      &line == &chunk.lines.back() && chunk.failure ? 0 : lineNumber;  // a line cut short is no whole line
  state_.position = line.endPosition;
  state_.bookmarkCount = bookmarksBefore_ + line.bookmarks;
  state_.styleToggle = toggleBefore_ ^ line.switchParity;
}

void ChunkJoin::writeRuns(const Chunk& chunk) {
  writeOutputTo(chunk, linesOutputEnd_, linesOutputLine_);
  if (linesMessagesEnd_ > messagesFrom_) {
    target_.showLogMessages(std::string_view(chunk.messages).substr(messagesFrom_, linesMessagesEnd_ - messagesFrom_));
    messagesFrom_ = linesMessagesEnd_;
  }
}

// The output runs up to the end of the line with this number, noted there
// (0: no whole line). A run larger than the room left is written in pieces
// that end with whole lines, each noted, so that every room the channel
// hands on names the last line that ends in it, as the one-thread loop does.
void ChunkJoin::writeOutputTo(const Chunk& chunk, std::size_t end, std::int64_t lineNumber) {
  const std::string_view output(chunk.output.view());
  TextSink& sink = target_.outputChannel();
  while (outputFrom_ < end) {
    std::size_t to = end;
    std::int64_t ending = lineNumber;
    if (end - outputFrom_ >= sink.room()) {
      const std::size_t line = lineEndingNear(chunk, outputFrom_ + sink.room());
      if (line != SIZE_MAX && chunk.lines[line].outputEnd < end) {
        to = chunk.lines[line].outputEnd;
        ending = firstLineNumber_ + static_cast<std::int64_t>(line);
      }
    }
    target_.writeOutput(output.substr(outputFrom_, to - outputFrom_));
    outputFrom_ = to;
    if (ending > 0) sink.lineEnds(ending);
  }
}

// The last whole line whose output ends before limit, after outputFrom_;
// or, when none does, the first that ends after outputFrom_. SIZE_MAX when
// no whole line ends after outputFrom_.
std::size_t ChunkJoin::lineEndingNear(const Chunk& chunk, std::size_t limit) const {
  const bool lastCutShort = chunk.failure && !chunk.lines.empty();
  const auto whole = chunk.lines.end() - (lastCutShort ? 1 : 0);
  const auto endsBefore = [](const ChunkLine& line, std::size_t offset) { return line.outputEnd < offset; };
  const auto first = std::lower_bound(chunk.lines.begin(), whole, outputFrom_ + 1, endsBefore);
  if (first == whole) return SIZE_MAX;
  const auto past = std::lower_bound(first, whole, limit, endsBefore);
  return static_cast<std::size_t>(std::distance(chunk.lines.begin(), past == first ? first : std::prev(past)));
}

void ChunkJoin::writeLogLines(const Chunk& chunk, std::size_t to) {
  if (to == logFrom_) return;
  if (TextSink* sink = target_.logLinesSink()) {
    sink->write(chunk.log.withEndings(logFrom_, to));
  } else {
    for (std::size_t i = logFrom_; i < to; ++i) target_.writeLogLine(chunk.log[i]);
  }
  if (!chunk.messageEnds.empty()) linesMessagesEnd_ = chunk.messageEnds[to - 1];
  logFrom_ = to;
}

void ChunkJoin::showNotice(const Chunk& chunk, std::size_t i) {
  const ChunkNotice& notice = chunk.notices[i];
  const std::size_t glyphsStart = i == 0 ? 0 : chunk.notices[i - 1].glyphsEnd;
  if (notice.glyphsEnd > glyphsStart) {
    const std::string_view glyphs =
        std::string_view(chunk.noticeGlyphs).substr(glyphsStart, notice.glyphsEnd - glyphsStart);
    return target_.showEncodedNotice(notice.slot, chunk.noticeTexts[i], glyphs);
  }
  std::int32_t* flag =
      notice.onceFlag == kEveryTime ? nullptr : &(state_.*TranslationState::onceFlags[notice.onceFlag]);
  target_.showNotice(notice.slot, chunk.noticeTexts[i], flag);
}

// A failure of translation, or of reading after the last line, stops the
// document where the one-thread loop stops.
void ChunkJoin::endWithFailures(const Chunk& chunk) {
  if (chunk.failure) std::rethrow_exception(chunk.failure);
  if (!chunk.readFailure) return;
  if (!chunk.readFailedBeforeLineStart) {
    events_.lineStarting(lineNumber_);
    state_.position = 0;  // as reading a line sets it before it fails
  }
  std::rethrow_exception(chunk.readFailure);
}

// The next line's start is announced with the line before it as the
// current line, as in the one-thread loop; the chunk may be reused by then.
void ChunkJoin::carryLastLine(const Chunk& chunk) {
  if (chunk.lines.empty()) return;
  lastLine_ = chunk.line(chunk.lines.back());
  state_.currentLine = lastLine_;
}

}  // namespace vel2lis
