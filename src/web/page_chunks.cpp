// A page converts on one thread: the lines that a program with threads
// would share out in chunks are translated here one after the other.
#include "convert/document_conversion.hpp"
#include "convert/line_chunks.hpp"

namespace vel2lis {

void convertLinesInChunks(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                          const LineChunks& /*chunks*/, std::int64_t firstLineNumber) {
  continueLines(state, input, target, events, firstLineNumber);
}

}  // namespace vel2lis
