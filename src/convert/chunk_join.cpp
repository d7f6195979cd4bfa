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
    selectHeldSlot(chunk);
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
    const std::span<char> output = chunk.output.text();
    for (const std::size_t digit : chunk.switches) output[digit] ^= 1;  // '0' and '1'
  }
  outputFrom_ = messagesFrom_ = linesMessagesEnd_ = logFrom_ = noticeFrom_ = spanFrom_ = 0;
  logLinesSink_ = target_.logLinesSink();
  firstLineNumber_ = lineNumber_;
  bookmarksBefore_ = state_.bookmarkCount;
  toggleBefore_ = state_.styleToggle;
  announceLines(chunk);
  if (!chunk.lines.empty()) handOverTo(chunk, chunk.lines.back());
  endWithFailures(chunk);
  carryLastLine(chunk);
}

// Each line's start is announced with the line before it as the current
// line. Should an announcement stop the join, what the lines before it
// gave is handed over first.
void ChunkJoin::announceLines(const Chunk& chunk) {
  for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
    try {
      events_.lineStarting(lineNumber_++);
    } catch (...) {
      if (i > 0) handOverTo(chunk, chunk.lines[i - 1]);
      throw;
    }
    state_.currentLine = chunk.line(chunk.lines[i]);
  }
}

// What the chunk's lines up to this one gave goes out at once, each kind
// in document order: the output, the log lines and their messages, the
// notices. The state is then as after that line.
void ChunkJoin::handOverTo(const Chunk& chunk, const ChunkLine& line) {
  const auto index = static_cast<std::int64_t>(&line - chunk.lines.data());
  const bool cutShort = &line == &chunk.lines.back() && chunk.failure;  // no whole line
  writeOutputTo(chunk, line.outputEnd, cutShort ? 0 : firstLineNumber_ + index);
  writeLogLines(chunk, line.logEnd);
  if (linesMessagesEnd_ > messagesFrom_) {
    target_.showLogMessages(std::string_view(chunk.messages).substr(messagesFrom_, linesMessagesEnd_ - messagesFrom_));
    messagesFrom_ = linesMessagesEnd_;
  }
  while (noticeFrom_ < line.noticeEnd) noticeFrom_ = showNotices(chunk, noticeFrom_, line.noticeEnd);
  setOnceFlags(line.onceFlagsMet);
  state_.position = line.endPosition;
  state_.bookmarkCount = bookmarksBefore_ + line.bookmarks;
  state_.styleToggle = toggleBefore_ ^ line.switchParity;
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
  if (TextSink* sink = logLinesSink_) {
    sink->write(chunk.log.withEndings(logFrom_, to));
  } else {
    for (std::size_t i = logFrom_; i < to; ++i) target_.writeLogLine(chunk.log[i]);
  }
  if (!chunk.messageEnds.empty()) linesMessagesEnd_ = chunk.messageEnds[to - 1];
  logFrom_ = to;
}

// Notices drawn from their glyphs go to the target as one run, with the
// selections held back between them left out, up to the first notice that
// is neither; that one is shown on its own. Gives where the next notice to
// show is.
std::size_t ChunkJoin::showNotices(const Chunk& chunk, std::size_t from, std::size_t end) {
  run_.clear();
  std::size_t held = kNoneHeld;
  std::size_t i = from;
  for (; i < end; ++i) {
    const NoticeDrawing drawing = drawingOf(chunk, i, end);
    if (drawing == NoticeDrawing::alone) break;
    if (drawing == NoticeDrawing::selectionHeld) {
      // The next to look at is the span's last: itself held, or shown
      // alone when it ends the hand-over.
      if (const std::size_t last = lastOfHeldSpan(chunk, i, end); last > i) i = last - 1;
      held = i;
      continue;
    }
    held = kNoneHeld;
    const NoticeKind& notice = chunk.notice(i);
    run_.push_back({notice.slot, notice.text, chunk.noticeKinds.glyphsOf(notice)});
  }
  if (i == from) {
    showNotice(chunk, from, end);
    return from + 1;
  }
  heldSelection_ = kNoneHeld;
  if (!run_.empty()) target_.showEncodedNotices(run_);
  heldSelection_ = held;
  return i;
}

// A target with no screen leaves them to be set here; for one that shows
// the notices, showing them has set them already.
void ChunkJoin::setOnceFlags(std::uint8_t flags) noexcept {
  for (std::size_t flag = 0; flag < std::size(TranslationState::onceFlags); ++flag) {
    if ((flags & (1u << flag)) != 0) state_.*TranslationState::onceFlags[flag] = 1;
  }
}

// Bit i: once-flag i is set.
std::uint8_t ChunkJoin::onceFlagsSet() const noexcept {
  std::uint8_t set = 0;
  for (std::size_t flag = 0; flag < std::size(TranslationState::onceFlags); ++flag) {
    if (state_.*TranslationState::onceFlags[flag] != 0) set = static_cast<std::uint8_t>(set | 1u << flag);
  }
  return set;
}

// Given a held notice within a span of once-flag notices whose flags are
// all set, every one before the span's last (or the hand-over's last)
// only has its selection held: the index of that last one. Otherwise i.
std::size_t ChunkJoin::lastOfHeldSpan(const Chunk& chunk, std::size_t i, std::size_t end) {
  const std::vector<OnceNoticeSpan>& spans = chunk.onceSpans;
  while (spanFrom_ < spans.size() && spans[spanFrom_].end <= i) ++spanFrom_;
  if (spanFrom_ == spans.size() || spans[spanFrom_].begin > i) return i;
  const OnceNoticeSpan& span = spans[spanFrom_];
  if ((span.flags & ~onceFlagsSet()) != 0) return i;
  return std::min(span.end, end) - 1;
}

// How showNotice would show the notice.
ChunkJoin::NoticeDrawing ChunkJoin::drawingOf(const Chunk& chunk, std::size_t i, std::size_t end) const {
  const NoticeKind& notice = chunk.notice(i);
  const bool shownBefore = notice.onceFlag != kEveryTime && state_.*TranslationState::onceFlags[notice.onceFlag] != 0;
  if (shownBefore && i + 1 < end) return NoticeDrawing::selectionHeld;
  return chunk.glyphsOf(i).empty() ? NoticeDrawing::alone : NoticeDrawing::fromGlyphs;
}

// A notice already shown once only selects its slot. When another notice
// follows in the same hand-over, whose own selection comes before anything
// is drawn, that selection is held back; should the join stop before that
// notice, it is made then.
void ChunkJoin::showNotice(const Chunk& chunk, std::size_t i, std::size_t end) {
  const NoticeKind& notice = chunk.notice(i);
  std::int32_t* flag =
      notice.onceFlag == kEveryTime ? nullptr : &(state_.*TranslationState::onceFlags[notice.onceFlag]);
  if (flag != nullptr && *flag != 0 && i + 1 < end) {
    heldSelection_ = i;
    return;
  }
  heldSelection_ = kNoneHeld;
  if (const std::string_view glyphs = chunk.glyphsOf(i); !glyphs.empty()) {
    return target_.showEncodedNotice(notice.slot, notice.text, glyphs);
  }
  target_.showNotice(notice.slot, notice.text, flag);
}

// On the way out with a failure: one that selecting meets adds nothing to it.
void ChunkJoin::selectHeldSlot(const Chunk& chunk) noexcept {
  if (heldSelection_ == kNoneHeld) return;
  const std::size_t i = heldSelection_;
  heldSelection_ = kNoneHeld;
  const NoticeKind& notice = chunk.notice(i);
  try {
    target_.showNotice(notice.slot, notice.text, &(state_.*TranslationState::onceFlags[notice.onceFlag]));
  } catch (...) {
  }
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
