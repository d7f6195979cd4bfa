#include "driver/document_conversion.hpp"

#include <string>

#include "driver/messages.hpp"
#include "driver/text_forms.hpp"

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

  events.started(channels.input.inputLength());

  std::string logStart(text::logStart);
  logStart += state.inputName;
  logStart += text::logStarted;
  logStart += timeText(clock.now());
  logStart += text::logStartDots;
  channels.log.writeLine(logStart);

  channels.output.writeText(text::headerToken);
}

void convertLines(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events) {
  for (std::int64_t lineNumber = 1; !input.atEndOfInput(); ++lineNumber) {
    events.lineStarting(lineNumber);
    input.nextInputLine(state.currentLine, state.position);
    translateLine(state, target);
  }
}

void writeEndRecords(const ConversionState& state, const DocumentChannels& channels, Clock& clock,
                     DocumentEvents& events) {
  if (state.bookmarkCount > 0) {
    channels.log.writeLine(countDigits(state.bookmarkCount) + std::string(text::logBookmarkCount));
  }
  events.converted(channels.output.size());
  channels.input.close();
  channels.output.close();
  channels.log.writeLine(std::string(text::logDone) + timeText(clock.now()));
  channels.log.close();
}

}  // namespace

void convertDocument(ConversionState& state, const DocumentChannels& channels, TranslationTarget& target,
                     Clock& clock, DocumentEvents& events) {
  channels.input.skipCalculatorHeader();
  writeStartRecords(state, channels, clock, events);
  convertLines(state, channels.input, target, events);
  writeEndRecords(state, channels, clock, events);
}

}  // namespace vel2lis
