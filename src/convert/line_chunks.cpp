#include "convert/line_chunks.hpp"

#include <exception>

#include "convert/chunk_join.hpp"
#include "convert/chunk_pipeline.hpp"
#include "convert/sharing_check.hpp"

namespace vel2lis {

void convertLinesInChunks(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                          const LineChunks& chunks, std::int64_t firstLineNumber) {
  ChunkJoin join(state, target, events, firstLineNumber);
  ChunkPipeline pipeline(input, chunks, target, firstLineNumber);
  SharingCheck check(chunks.aloneBytesPerSecond, chunks.windowChunks, steadyNanoseconds());
  std::exception_ptr failure;
  try {
    while (Chunk* chunk = pipeline.next()) {
      const std::size_t bytes = chunk->text.size();
      join.join(*chunk);
      pipeline.giveBack(*chunk);
      if (check.joined(bytes, steadyNanoseconds())) pipeline.shedTranslator();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  pipeline.stop();
  join.finish(input);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vel2lis
