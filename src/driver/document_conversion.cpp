/*
 * Takes one opened document from its header to its closing records. The lines between are
 * translated on the calling thread or shared among workers, depending on the input's length. The
 * state carries the bookmark count gathered from the lines to the end records. An exception from a
 * step skips the steps after it, closing the channels included.
 */
#include "driver/document_conversion.hpp"

#include <algorithm>
#include <string>
#include <thread>

#include "driver/line_chunks.hpp"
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


// The output size is asked for before closing, because a closed channel has no file to measure.
// The done line follows the output's close, so a failed close leaves the log without it.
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

// Below this size a document is translated on the calling thread alone:
// the threads and the copies into chunks would cost more than they give.
constexpr std::int64_t kChunkedFrom = 8 * 1024 * 1024;
// More translating threads than this gain nothing: the calling thread,
// which reads the lines and writes the results, is then the slowest part.
constexpr unsigned kMostWorkers = 3;

// An input of 8 MiB on 8 cores gets min(7, 3) = 3 workers, on 2 cores 1. An unknown core count is
// reported as 0 and gives none.
unsigned workersFor(std::int64_t inputLength) {
  if (inputLength < kChunkedFrom) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, kMostWorkers) : 0;
}

}  // namespace

void convertLines(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events) {
  continueLines(state, input, target, events, 1);
}

void continueLines(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                   std::int64_t firstLineNumber) {
  for (std::int64_t lineNumber = firstLineNumber; !input.atEndOfInput(); ++lineNumber) {
    // Announced before the read, so that a failure while reading counts against this line.
    events.lineStarting(lineNumber);
    input.nextInputLine(state.currentLine, state.position);
    translateLine(state, target);
  }
}

void convertDocument(ConversionState& state, const DocumentChannels& channels, TranslationTarget& target,
                     Clock& clock, DocumentEvents& events) {
  channels.input.skipCalculatorHeader();
  writeStartRecords(state, channels, clock, events);
  if (const unsigned workers = workersFor(channels.input.inputLength())) {
    convertLinesInChunks(state, channels.input, target, events, LineChunks{workers});
  } else {
    convertLines(state, channels.input, target, events);
  }
  writeEndRecords(state, channels, clock, events);
}

}  // namespace vel2lis
