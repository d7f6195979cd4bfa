// The threads of a document shared out: one cuts the document into chunks
// and numbers their lines, in document order, and hands them both to the
// translating threads and, as futures, to the calling thread in that same
// order; the chunks circulate, so no more than a few are under way.
#pragma once

#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "convert/chunk.hpp"
#include "convert/chunk_cutter.hpp"
#include "convert/chunk_recorder.hpp"
#include "convert/line_chunks.hpp"
#include "convert/work_queue.hpp"

namespace vel2lis {

class ChunkPipeline {
 public:
  // composer: the target, when it shows log lines as messages that the
  // threads may put together. With no thread to be had, the calling
  // thread cuts and translates each chunk as it asks for it.
  ChunkPipeline(InputReader& input, const LineChunks& chunks, const TranslationTarget& target,
                std::int64_t firstLineNumber);
  ~ChunkPipeline() { stop(); }
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // The next chunk in document order, translated; null after the last.
  // Throws whatever a thread met on the way to it.
  Chunk* next();
  void giveBack(Chunk& chunk);
  // Ends every thread: from here on, nothing reads the input.
  void stop() noexcept;

 private:
  void startThreads(unsigned translators);
  void cutAll() noexcept;
  void translateQueued(std::pair<Chunk*, std::promise<void>>& queued) noexcept;
  void translateAll() noexcept;
  void translateWhileWaitingFor(const std::future<void>& result) noexcept;
  bool cutOne(Chunk& chunk);
  void handBackJoined();

  ChunkCutter cutter_;
  const TranslationTarget* const composer_;
  const NoticeRecording notices_;
  std::vector<std::unique_ptr<Chunk>> pool_;
  WorkQueue<Chunk*> free_;
  // Chunks joined and not yet handed back to the cutting thread: it is
  // woken for a few at a time, not for each (a wake-up costs the joining
  // thread, the slowest, as much as joining a short chunk).
  std::vector<Chunk*> joined_;
  std::size_t handBackFrom_ = 1;
  // Each with the promise its translating thread keeps.
  WorkQueue<std::pair<Chunk*, std::promise<void>>> toTranslate_;
  WorkQueue<std::pair<Chunk*, std::future<void>>> inOrder_;
  std::exception_ptr cutterFailure_;  // written before inOrder_ closes
  std::vector<std::thread> translators_;
  std::thread cutterThread_;
  const bool callerTranslates_;
  bool threaded_ = false;
  bool lastCut_ = false;  // without threads: the input has nothing more
};

}  // namespace vel2lis
