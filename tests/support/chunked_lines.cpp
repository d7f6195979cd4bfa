/*
 * Runs the line loop over one document in memory and gathers what comes out into a LinesRun.
 * runLines sets up a file system holding just that document, a recording target and an event
 * listener, opens the input, skips the header, and then takes either the plain loop or a
 * one-by-one stretch followed by the chunks. A failure or the requested break ends the loop early,
 * yet the output, log, screen and state reached by then are still copied out, so stopped runs can
 * be compared too.
 */
#include "chunked_lines.hpp"

#include <algorithm>
#include <memory>

#include "convert/document_conversion.hpp"
#include "base/failure.hpp"
#include "recording_target.hpp"

namespace vel2lis::testkit {

namespace {

// The document's bytes up to a point; a read that reaches it fails as a
// device error would.
class FailingInput final : public InputFile {
 public:
  FailingInput(std::string_view bytes, std::size_t failAt) : bytes_(bytes), failAt_(failAt) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    // At most seven bytes a call, so lines are split between reads: 20 bytes come as 7, 7, 6 and
    // then 0 for the end.
    const std::size_t count = std::min({capacity, bytes_.size() - offset_, std::size_t{7}});
    // A read that would pass failAt_ delivers nothing and leaves offset_ alone: with failAt_ 10,
    // the first seven bytes arrive and the next read, which would reach 14, throws.
    if (offset_ + count > failAt_) throw Failure(FailureKind::deviceError);
    std::copy_n(bytes_.data() + offset_, count, buffer);
    offset_ += count;
    return count;
  }
  void rewind() override { offset_ = 0; }
  // Held to the document's length, since read subtracts offset_ from it and an unsigned difference
  // would wrap.
  void seek(std::int64_t offset) override { offset_ = std::min(bytes_.size(), static_cast<std::size_t>(offset)); }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
  std::size_t failAt_;
  std::size_t offset_ = 0;
};

class OneDocument final : public FileSystem {
 public:
  OneDocument(std::string_view bytes, std::size_t failAt) : bytes_(bytes), failAt_(failAt) {}
  ResolvedName resolve(std::string_view name) override { return {std::string(name), std::string(name)}; }
  std::unique_ptr<InputFile> openRead(const ResolvedName&) override {
    return std::make_unique<FailingInput>(bytes_, failAt_);
  }
  std::unique_ptr<OutputFile> openWrite(const ResolvedName&, const WriteVetting&) override {
    throw Failure(FailureKind::accessError);
  }

 private:
  std::string_view bytes_;
  std::size_t failAt_;
};

// Kept apart from Failure so that a break sets broken instead of being recorded as a failure's
// text.
struct Break {};

class RecordingEvents final : public DocumentEvents {
 public:
  RecordingEvents(const ConversionState& state, LinesRun& run, RecordingTarget& target, std::int64_t breakAt)
      : state_(state), run_(run), target_(target), breakAt_(breakAt) {}
  void started(std::int64_t) override {}
  void lineStarting(std::int64_t lineNumber) override {
    // Recorded before the break is thrown, so the line broken at is still the last entry in
    // starts.
    run_.starts.emplace_back(lineNumber, lineNumber > 1 ? state_.currentLine.size() : 0);
    target_.lineNumber = lineNumber;
    if (lineNumber == breakAt_) throw Break{};
  }
  void converted(std::int64_t) override {}

 private:
  const ConversionState& state_;
  LinesRun& run_;
  RecordingTarget& target_;
  std::int64_t breakAt_;
};

}  // namespace

LinesRun runLines(std::string_view document, const LineChunks* chunks, const LinesSetup& setup) {
  LinesRun run;
  OneDocument files(document, setup.failReadingAt);
  RecordingTarget target(setup.failOutputAt == SIZE_MAX ? setup.outputBuffer : 0);
  target.failOutputFrom(setup.failOutputAt);
  target.logAsBytes = setup.asThePrograms;
  target.encodedNotices = setup.asThePrograms;
  target.screenless = setup.screenless;
  ConversionState state;
  RecordingEvents events(state, run, target, setup.breakAtLine);
  InputReader input(64);
  try {
    input.openInput(files, "DOC.89T");
    input.skipCalculatorHeader();
    if (chunks != nullptr) {
      // Gives the number of the line where the chunks take over, so numbering carries on across
      // the change.
      const LinesDone first = continueLines(state, input, target, events, 1, setup.oneByOneFirst);
      convertLinesInChunks(state, input, target, events, *chunks, first.nextLineNumber);
    } else {
      convertLines(state, input, target, events);
    }
  } catch (const Failure& failure) {
    run.failure = failure.what();
    if (failure.kind() == FailureKind::typeMismatch) {
      run.lastLine = state.currentLine;
      run.position = state.position;
    }
  } catch (const Break&) {
    run.broken = true;
  }
  // Comes after the handlers, so a run cut short also flushes its target before the output is
  // moved out.
  target.flush();
  run.output = std::move(target.output);
  run.log = target.allLogBytes();
  run.messages = std::move(target.messages);
  if (!target.wrongGlyphs.empty()) run.failure += " (wrong glyphs for \"" + target.wrongGlyphs.front() + "\")";
  run.console = target.screen.allLines();
  run.slot = target.screen.currentSlot();
  run.bookmarkCount = state.bookmarkCount;
  run.styleToggle = state.styleToggle;
  run.flags[0] = state.bookmarkNoticeShown;
  run.flags[1] = state.hyperlinkNoticeShown;
  run.flags[2] = state.layoutNoticeShown;
  return run;
}

}  // namespace vel2lis::testkit
