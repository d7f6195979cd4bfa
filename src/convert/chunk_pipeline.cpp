#include "convert/chunk_pipeline.hpp"

#include <chrono>

namespace vel2lis {

namespace {

// Joined chunks handed back to the cutting thread at once, from this many
// translating threads on.
constexpr std::size_t kHandBackTogether = 3;

}  // namespace

ChunkPipeline::ChunkPipeline(InputReader& input, const LineChunks& chunks, const TranslationTarget& target,
                             std::int64_t firstLineNumber)
    : cutter_(input, chunks.chunkBytes, chunks.cutByReadingFrom, firstLineNumber),
      composer_(target.showsLogMessages() ? &target : nullptr),
      notices_(noticeRecordingFor(target)),
      callerTranslates_(chunks.callerTranslates) {
  // One chunk for each translating thread (the calling thread included
  // when it translates), one being cut and one being joined, and those
  // joined that wait to be handed back together: more would hold memory
  // and gain nothing.
  handBackFrom_ = chunks.workers < kHandBackTogether ? 1 : kHandBackTogether;
  const std::size_t translating = chunks.workers + (callerTranslates_ ? 1 : 0);
  const std::size_t chunkCount = chunks.workers == 0 ? 1 : translating + 1 + handBackFrom_;
  joined_.reserve(chunkCount);
  for (std::size_t i = 0; i < chunkCount; ++i) {
    pool_.push_back(std::make_unique<Chunk>());
    free_.push(pool_.back().get());
  }
  if (chunks.workers > 0) startThreads(chunks.workers);
}

// Fewer threads than asked for do; with none, the calling thread does it
// all. A thread is missing when the system has none to give or memory ran out.
void ChunkPipeline::startThreads(unsigned translators) {
  try {
    translators_.reserve(translators);
    for (unsigned i = 0; i < translators; ++i) translators_.emplace_back(&ChunkPipeline::translateAll, this);
  } catch (...) {
  }
  if (translators_.empty()) return;
  try {
    cutterThread_ = std::thread(&ChunkPipeline::cutAll, this);
    threaded_ = true;
  } catch (...) {
    stop();
  }
}

void ChunkPipeline::stop() noexcept {
  free_.stop();
  toTranslate_.stop();
  inOrder_.stop();
  if (cutterThread_.joinable()) cutterThread_.join();
  for (std::thread& thread : translators_) thread.join();
  translators_.clear();
}

// Cuts one chunk and hands it on: false after the last. What cutting
// throws is the chunk's result, for the calling thread to meet in order.
bool ChunkPipeline::cutOne(Chunk& chunk) {
  std::promise<void> translated;
  std::future<void> result;
  bool more = false;
  try {
    result = translated.get_future();
    more = cutter_.cutNext(chunk);
  } catch (...) {
    std::promise<void> failed;
    failed.set_exception(std::current_exception());
    inOrder_.push({&chunk, failed.get_future()});
    return false;
  }
  // Queued for translation first: should the hand-over to the calling
  // thread fail, the failure of cutting is all it meets.
  toTranslate_.push({&chunk, std::move(translated)});
  inOrder_.push({&chunk, std::move(result)});
  return more;
}

void ChunkPipeline::cutAll() noexcept {
  try {
    while (const std::optional<Chunk*> chunk = free_.pop()) {
      if (!cutOne(**chunk)) break;
    }
  } catch (...) {
    cutterFailure_ = std::current_exception();
  }
  inOrder_.close();
  toTranslate_.close();
}

// What translating throws is the chunk's result, whichever thread meets it.
void ChunkPipeline::translateQueued(std::pair<Chunk*, std::promise<void>>& queued) noexcept {
  try {
    translateChunk(*queued.first, composer_, notices_);
    queued.second.set_value();
  } catch (...) {
    queued.second.set_exception(std::current_exception());
  }
}

void ChunkPipeline::translateAll() noexcept {
  while (std::optional<std::pair<Chunk*, std::promise<void>>> next = toTranslate_.pop()) translateQueued(*next);
}

// A chunk taken here may come after the one waited for: it is joined in its
// turn like any other.
void ChunkPipeline::translateWhileWaitingFor(const std::future<void>& result) noexcept {
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    std::optional<std::pair<Chunk*, std::promise<void>>> waiting = toTranslate_.tryPop();
    if (!waiting) return;
    translateQueued(*waiting);
  }
}

Chunk* ChunkPipeline::next() {
  if (!threaded_) {
    if (lastCut_) return nullptr;
    Chunk& chunk = *pool_.front();
    lastCut_ = !cutter_.cutNext(chunk);
    translateChunk(chunk, composer_, notices_);
    return &chunk;
  }
  // The chunks held back go to the cutting thread before a wait for one
  // that may not be cut yet.
  if (inOrder_.size() == 0) handBackJoined();
  std::optional<std::pair<Chunk*, std::future<void>>> entry = inOrder_.pop();
  if (!entry) {
    if (cutterFailure_) std::rethrow_exception(cutterFailure_);
    return nullptr;
  }
  if (callerTranslates_) translateWhileWaitingFor(entry->second);
  entry->second.get();
  return entry->first;
}

// Room for every chunk was reserved: keeping one back asks for no memory.
void ChunkPipeline::giveBack(Chunk& chunk) {
  if (!threaded_) return;
  joined_.push_back(&chunk);
  if (joined_.size() >= handBackFrom_) handBackJoined();
}

void ChunkPipeline::handBackJoined() {
  if (joined_.empty()) return;
  free_.pushAll(joined_);
  joined_.clear();
}

}  // namespace vel2lis
