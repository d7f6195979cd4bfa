#include "convert/shared_out_conversion.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convert/line_chunks.hpp"

namespace vel2lis {

namespace {

// Below this size a document is translated on the calling thread alone:
// the threads and the copies out of chunks would cost more than they give.
constexpr std::int64_t kChunkedFrom = 8 * 1024 * 1024;
// More translating threads than this gain nothing: the calling thread,
// which writes the results, and the threads that put them into the files
// are then the slowest part.
constexpr unsigned kMostWorkers = 8;
// From this many processors on, every document is shared out among
// cores - 1 translating threads (on 4 the dense documents convert 1.4
// times as fast as on the calling thread alone).
constexpr unsigned kSharedFromCores = 4;
// On 2 and 3 the cutting, translating and writing threads take turns on
// the processors, and the calling thread translates beside one or two
// workers: that pays for a dense document (quiet and worst 1.2 times as
// fast) and costs a sparse one (typical 0.92 times), which stays on the
// calling thread. Dense: its text grows by a tenth in translation.
constexpr std::int64_t kDenseGrowthTenths = 11;
// The first lines, up to kProbeBytes, are translated here, to measure how
// much the text grows in translation before it is shared out. The other
// processors wait meanwhile: a quarter of a MiB tells the growth as well as
// a MiB did, and the densest documents start sharing out about 4 ms sooner.
constexpr std::int64_t kProbeBytes = 256 * 1024;

// A chunk holds its input and everything translated from it (output, log
// lines and as many notices again) until it is joined, and a few chunks are
// under way at once: a chunk takes as much input as keeps that near
// kChunkResultBytes, so memory stays bounded however much the text grows.
constexpr std::int64_t kChunkResultBytes = 256 * 1024;
// Where the calling thread translates too, chunks of twice that: half the
// hand-overs and wake-ups, on processors the translating keeps busy
// (quiet 1.05 times as fast, worst 1.02 on 2 processors).
constexpr std::int64_t kCallerChunkResultBytes = 512 * 1024;
constexpr std::int64_t kSmallestChunk = 16 * 1024;

std::size_t chunkBytesFor(std::int64_t probeBytes, std::int64_t grown, std::int64_t resultBytes) {
  const std::int64_t perChunk = resultBytes * probeBytes / std::max<std::int64_t>(1, 2 * grown);
  return static_cast<std::size_t>(std::clamp(perChunk, kSmallestChunk, resultBytes));
}

void convertLinesSharedOut(ConversionState& state, const DocumentChannels& channels, TranslationTarget& target,
                           DocumentEvents& events, unsigned cores) {
  const std::int64_t writtenBefore = channels.output.size() + channels.log.size();
  const LinesDone probe = continueLines(state, channels.input, target, events, 1, kProbeBytes);
  const std::int64_t grown = channels.output.size() + channels.log.size() - writtenBefore;
  const Sharing sharing = sharingFor(cores, probe.bytes, grown);
  if (sharing.workers == 0) {
    continueLines(state, channels.input, target, events, probe.nextLineNumber);
    return;
  }
  const std::int64_t resultBytes = sharing.callerTranslates ? kCallerChunkResultBytes : kChunkResultBytes;
  LineChunks chunks{sharing.workers, chunkBytesFor(probe.bytes, grown, resultBytes)};
  chunks.callerTranslates = sharing.callerTranslates;
  convertLinesInChunks(state, channels.input, target, events, chunks, probe.nextLineNumber);
}

}  // namespace

bool mayShareOut(unsigned cores, std::int64_t inputLength) { return cores >= 2 && inputLength >= kChunkedFrom; }

Sharing sharingFor(unsigned cores, std::int64_t probeBytes, std::int64_t grownTo) {
  if (cores < 2) return {};
  if (cores >= kSharedFromCores) return {std::min(cores - 1, kMostWorkers), false};
  if (10 * grownTo < kDenseGrowthTenths * probeBytes) return {};
  return {cores - 1, true};
}

void convertDocument(ConversionState& state, const DocumentChannels& channels, TranslationTarget& target, Clock& clock,
                     DocumentEvents& events, unsigned cores) {
  beginDocument(state, channels, clock, events);
  // Chunks are cut at CR line ends; a text read with LF line ends is not shared out.
  const InputReader::LineRules rules = channels.input.lineRules();
  const bool cutsAtCr = !(rules.bareText && rules.lineFeedEnds);
  if (cutsAtCr && mayShareOut(cores, channels.input.inputLength())) {
    convertLinesSharedOut(state, channels, target, events, cores);
  } else {
    convertLines(state, channels.input, target, events);
  }
  endDocument(state, channels, clock, events);
}

}  // namespace vel2lis
