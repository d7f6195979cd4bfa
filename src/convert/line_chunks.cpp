/*
 * Moves each chunk from the pipeline through the join and back on the calling thread, and holds a
 * failure until the threads have ended and the input is brought up to date.
 */
#include "convert/line_chunks.hpp"

#include <exception>

#include "convert/chunk_join.hpp"
#include "convert/chunk_pipeline.hpp"

namespace vel2lis {

void convertLinesInChunks(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                          const LineChunks& chunks, std::int64_t firstLineNumber) {
  ChunkJoin join(state, target, events, firstLineNumber);
  ChunkPipeline pipeline(input, chunks, target, firstLineNumber);
  std::exception_ptr failure;
  try {
    while (Chunk* chunk = pipeline.next()) {
      join.join(*chunk);
      pipeline.giveBack(*chunk);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // After a failure the cutting thread may still be reading the input, so it must end before
  // finish changes it.
  pipeline.stop();
  join.finish(input);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vel2lis
