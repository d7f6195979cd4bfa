// One document from its open channels to their closing: the header step, the
// start records, the line loop on one thread and the end records. The two
// programs and the page all convert through here, so their files agree
// byte for byte.
#pragma once

#include <cstdint>

#include "convert/channels.hpp"
#include "convert/conversion_state.hpp"
#include "input/input_reader.hpp"
#include "platform/clock.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

// Moments at which a program adds what only it shows.
class DocumentEvents {
 public:
  virtual ~DocumentEvents() = default;
  // The title line is written; the input's size is known.
  virtual void started(std::int64_t inputLength) = 0;
  // The line with this number (from 1) is about to be read, or, where the
  // lines are read ahead in chunks, about to have its results written;
  // state.currentLine holds the line before it.
  virtual void lineStarting(std::int64_t lineNumber) = 0;
  // Everything is written; the channels are about to be closed.
  virtual void converted(std::int64_t outputSize) = 0;
};

struct DocumentChannels {
  InputReader& input;
  OutputChannel& output;
  OutputChannel& log;
};

// The line loop on the calling thread alone, one line after the other.
void convertLines(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events);
// The same from the line with the given number on, state.currentLine
// holding the line before it, until the input ends or the lines read come
// to byteLimit (each counted with a line end). Gives what it did.
struct LinesDone {
  std::int64_t nextLineNumber;
  std::int64_t bytes;
};
LinesDone continueLines(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                        std::int64_t firstLineNumber, std::int64_t byteLimit = INT64_MAX);

// A document in three steps, for a caller that reads the lines itself with
// continueLines, a few at a time: the header step and the start records,
// then (once the input is at its end) the end records and the closing.
void beginDocument(ConversionState& state, const DocumentChannels& channels, Clock& clock, DocumentEvents& events);
void endDocument(ConversionState& state, const DocumentChannels& channels, Clock& clock, DocumentEvents& events);

}  // namespace vel2lis
