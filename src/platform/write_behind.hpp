// A thread that writes full blocks while the next ones are produced, so the
// kernel's copy overlaps the translation; a few blocks may wait their turn.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_writing.hpp"

namespace vel2lis {

class WriteBehind {
 public:
  // Work on the descriptor before its first block, done by the thread: 0,
  // or an errno that fails the file as a failed first block would.
  using FirstJob = int (*)(int descriptor) noexcept;

  // The thread blocks every signal, leaving them to the threads that wait
  // for them; throws std::system_error when no thread can be had.
  WriteBehind(int descriptor, std::size_t blockSize, std::size_t mostWaiting, FirstJob first = nullptr);
  // Writes every block handed over, then stops the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues size bytes of block and gives the next block to fill: 0, or the
  // errno of a failure, told once at the same hand-over however fast the writing goes.
  int handOver(std::unique_ptr<char[]>& block, std::size_t size);
  // Waits until every block handed over is written: 0, or the errno of a
  // failed write not told yet.
  int finish();
  // Once a failure is told: the number, from 0, of the block that failed.
  std::size_t failedBlock();
  // Writing threads this process has started so far.
  static std::size_t threadsStarted() noexcept;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };
  void writeBlocks();
  void doFirstJob(std::unique_lock<std::mutex>& lock);
  void dropWaitingAfterFailure(int error);
  void wakeWriter();

  const int descriptor_;
  const std::size_t blockSize_;
  const std::size_t mostWaiting_;
  const FirstJob first_;
  bool firstDone_ = false;
  bool writerSleeps_ = false;  // and has not been woken yet
  std::size_t made_ = 0;
  std::size_t handed_ = 0;  // blocks handed over
  std::size_t done_ = 0;  // of them, written or dropped
  std::size_t failedAt_ = SIZE_MAX;  // the first block whose write failed
  bool told_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> waiting_;
  std::vector<std::unique_ptr<char[]>> free_;
  bool stopping_ = false;
  int error_ = 0;  // of the failed block
  std::thread thread_;
};

// Bytes gathered in blocks for a descriptor, written behind by a WriteBehind
// or here and now (a small file only by finish); each failure told once.
class BlockWriter {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  // Blocks that may wait to be written, when the producer runs ahead of the
  // file: enough to even out a burst of a chunk's results.
  static constexpr std::size_t kMostBlocksWaiting = 6;

  // Throws std::bad_alloc when the first block cannot be had.
  explicit BlockWriter(int descriptor, FileWriting writing = chosenFileWriting());
  // Has the writing thread empty the file before its first block (emptying a
  // large file costs as much as writing it): 0, or the errno of doing it here.
  int emptyBehind(WriteBehind::FirstJob empty);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Where bytes may be put in place; filled then takes them.
  std::span<char> freeRoom() noexcept { return {block_.get() + used_, kBlockSize - used_}; }
  // 0, or the errno of a failed write told now.
  int filled(std::size_t count);
  int write(std::string_view bytes);
  // Every byte taken so far, those not yet written included.
  std::int64_t taken() const noexcept { return taken_; }
  // Writes what is left after the blocks behind: 0, or the errno of a failure
  // not told yet (what is left still goes when keepingAfterAFailure).
  int finish(bool keepingAfterAFailure = false) noexcept;
  // Stops writing for good, once a failure has been told: the blocks
  // dropped after it and the one being filled never reach the file.
  void abandon() noexcept;

  // A document line's end: its number and the offset in the file where
  // its output ends (line -1 at offset 0: before any line).
  struct LineEnd {
    std::int64_t line = -1;
    std::int64_t offset = 0;
  };
  // Notes where a line ends, before or after its bytes are taken; lines
  // come in order.
  void lineEndsAt(std::int64_t line, std::int64_t offset) noexcept;
  // Once a failure is told, in a file whose line ends were noted: the last
  // line that ends in the blocks written before the one that failed.
  std::optional<LineEnd> lastLineStored() const noexcept;
  // After a failure: drops what was not stored and gives the last line the
  // stored blocks hold whole, cutting the file after it when cutBack.
  std::optional<std::int64_t> stopAfterFailure(bool cutBack) noexcept;

 private:
  int writeFullBlock();
  bool startedBehind(std::size_t firstBlock, WriteBehind::FirstJob first);
  int writeHereAndNow(std::size_t number, std::size_t size);
  void noteBlockEnd() noexcept;
  int failedAt(std::size_t block, int error) noexcept;

  // Enough blocks back to reach the one before any whose failure is still
  // to be told.
  static constexpr std::size_t kBlockEndsKept = 2 * kMostBlocksWaiting + 2;

  const int fd_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::int64_t taken_ = 0;
  bool writesBehind_;  // until no thread can be had
  std::unique_ptr<WriteBehind> behind_;
  std::size_t failedHereAt_ = SIZE_MAX;  // the first block written here and now that failed
  int untoldError_ = 0;  // of that block, until it is told
  bool linesNoted_ = false;
  std::optional<LineEnd> ahead_;  // noted before all its bytes were taken
  LineEnd lastTakenLine_;  // the last noted line whose bytes are all taken
  std::size_t fullBlocks_ = 0;
  std::size_t behindFrom_ = 0;  // the number of the first block handed to behind_
  std::array<LineEnd, kBlockEndsKept> blockEnds_{};  // the last line ending in each full block, by number
  std::size_t failedBlock_ = SIZE_MAX;
};

}  // namespace vel2lis
