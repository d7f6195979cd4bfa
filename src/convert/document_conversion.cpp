/*
 * Converts a document on the calling thread in three stages: beginDocument, then convertLines or
 * continueLines, then endDocument. Lines pass one at a time through the shared state: read into
 * it, translated from it to the target.
 */
#include "convert/document_conversion.hpp"

#include <cstdint>
#include <string>

#include "convert/messages.hpp"
#include "convert/text_forms.hpp"

namespace vel2lis {

namespace {

void writeStartRecords(const ConversionState& state, const DocumentChannels& channels, Clock& clock,
                       DocumentEvents& events) {
  std::string title(text::titleOpen);
  title += state.inputName;
  title += text::titleCreated;
  title += dateText(clock.now());
  title += text::titleClose;
  channels.output.writeLine(title);
  // Number 0 belongs to the title, as convertLines numbers the document's lines from 1.
  channels.output.lineEnds(0);

  events.started(channels.input.inputLength());

  std::string logStart(text::logStart);
  logStart += state.inputName;
  logStart += text::logStarted;
  // The clock is read a second time, so around midnight this time may fall on the day after the
  // title's date.
  logStart += timeText(clock.now());
  logStart += text::logStartDots;
  channels.log.writeLine(logStart);

  channels.output.writeText(text::headerToken);
}

void writeEndRecords(const ConversionState& state, const DocumentChannels& channels, Clock& clock,
                     DocumentEvents& events) {
  if (state.bookmarkCount > 0) {
    channels.log.writeLine(countDigits(state.bookmarkCount) + std::string(text::logBookmarkCount));
  }
  // The size is reported before the output closes; the log closes last because its done line
  // follows the other two closings.
  events.converted(channels.output.size());
  channels.input.close();
  channels.output.close();
  channels.log.writeLine(std::string(text::logDone) + timeText(clock.now()));
  channels.log.close();
}

}  // namespace

void convertLines(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events) {
  continueLines(state, input, target, events, 1);
}

LinesDone continueLines(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                        std::int64_t firstLineNumber, std::int64_t byteLimit) {
  LinesDone done{firstLineNumber, 0};
  // The limit is tested between lines, so no line is split: with a limit of 100 and lines counting
  // 60 each, two are converted and bytes ends at 120.
  while (done.bytes < byteLimit && !input.atEndOfInput()) {
    const std::int64_t lineNumber = done.nextLineNumber++;
    // Announced before reading, while currentLine still holds the line before.
    events.lineStarting(lineNumber);
    input.nextInputLine(state.currentLine, state.position);
    done.bytes += static_cast<std::int64_t>(state.currentLine.size() + lineEnd.size());
    translateLine(state, target);
    target.outputChannel().lineEnds(lineNumber);
  }
  return done;
}

void beginDocument(ConversionState& state, const DocumentChannels& channels, Clock& clock, DocumentEvents& events) {
  channels.input.skipCalculatorHeader();
  writeStartRecords(state, channels, clock, events);
}

void endDocument(ConversionState& state, const DocumentChannels& channels, Clock& clock, DocumentEvents& events) {
  writeEndRecords(state, channels, clock, events);
}

}  // namespace vel2lis
