// The line loop with the translation shared out: the document is cut at
// line ends into chunks, worker threads translate the chunks, and the
// calling thread hands their results to the channels in document order,
// exactly as the one-thread loop would have written them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/conversion_state.hpp"
#include "input/input_reader.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

class DocumentEvents;

struct LineChunks {
  unsigned workers = 0;  // threads that translate (and one that cuts, when there are any)
  std::size_t chunkBytes = 1024 * 1024;  // a chunk ends at the last line end that it reaches with this size
  // A chunk in which no CR tells a line end (empty lines, LF or zero bytes)
  // is cut by reading its lines once it reaches this size.
  std::size_t cutByReadingFrom = 4 * 1024 * 1024;
  // The calling thread, while the chunk it is to join next is not ready,
  // translates chunks still waiting for a worker: with few workers it would
  // otherwise stand idle beside them.
  bool callerTranslates = false;
};

// The line loop of a document over chunks, from the line with the given
// number on (state.currentLine holding the line before it). What reaches
// the target and the events, and what is left in state, is what the
// one-thread loop gives, also when translation or reading fails or an event
// throws: everything up to that point, in order, and nothing after it. The
// one difference is timing: the input is read ahead of what is written.
void convertLinesInChunks(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                          const LineChunks& chunks, std::int64_t firstLineNumber = 1);

}  // namespace vel2lis
