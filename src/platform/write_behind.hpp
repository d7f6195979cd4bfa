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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_writing.hpp"

namespace vel2lis {

// Where a document line ends is known to this many bytes (see BlockWriter).
inline constexpr std::size_t kLineStepSize = 4 * 1024;

// The bytes of the step a short write ended in, kept once it failed: the
// CR LF pairs among them tell which lines it stored whole.
struct ShortWriteStep {
  std::int64_t from = 0;  // the offset of bytes' first byte, in the block or the file
  char before = 0;  // the byte before them, 0 when unknown
  std::string bytes;
};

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
  // Once a failure is told: the number, from 0, of the block that failed,
  // and the bytes of it that the file took before the failure.
  std::size_t failedBlock();
  std::size_t storedOfFailedBlock();
  // Once a failure is told: the step of the failed block its short write
  // ended in, offsets in the block.
  ShortWriteStep takeFailedStep();
  // Writing threads this process has started so far.
  static std::size_t threadsStarted() noexcept;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };
  void writeBlocks();
  void doFirstJob(std::unique_lock<std::mutex>& lock);
  void dropWaitingAfterFailure(int error, std::size_t stored);
  void keepFailedStep(std::string_view block, std::size_t stored) noexcept;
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
  std::size_t storedOfFailed_ = 0;
  ShortWriteStep failedStep_;
  char lastByteWritten_ = 0;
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
  // Where a document line ends is known to this many bytes: the room lent
  // ends at each such step, so that the channel tells the last line ending
  // in each. A write that fills the disk stores whole pages of the system
  // (or the 1 KiB units of a file size limit): the lines such a write
  // stored whole are then known.
  static constexpr std::size_t kStepSize = kLineStepSize;
  static constexpr std::size_t kStepsPerBlock = kBlockSize / kStepSize;

  // Throws std::bad_alloc when the first block cannot be had.
  explicit BlockWriter(int descriptor, FileWriting writing = chosenFileWriting());
  // Has the writing thread empty the file before its first block (emptying a
  // large file costs as much as writing it): 0, or the errno of doing it here.
  int emptyBehind(WriteBehind::FirstJob empty);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Where bytes may be put in place, up to the end of the step; filled
  // then takes them. The room is one byte larger (every block has that
  // byte spare): a writer that keeps a byte of its room free can then
  // fill the step and note the line that ends with it before it hands on.
  std::span<char> freeRoom() noexcept { return {block_.get() + used_, kStepSize - used_ % kStepSize + 1}; }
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
  // line that ends in what the file took (the blocks before the one that
  // failed, and what a short write stored of it), as far as the steps tell.
  std::optional<LineEnd> lastLineStored() const noexcept;
  // After a failure: drops what was not stored and gives the last line the
  // stored blocks hold whole, cutting the file after it when cutBack.
  std::optional<std::int64_t> stopAfterFailure(bool cutBack) noexcept;

 private:
  int writeFullBlock();
  bool startedBehind(std::size_t firstBlock, WriteBehind::FirstJob first);
  int writeHereAndNow(std::size_t number, std::size_t size);
  void noteStepEnd() noexcept;
  int failedAt(std::size_t block, int error, std::size_t stored) noexcept;
  void failedBehind(int error) noexcept;
  void keepFailedStep(std::size_t block, std::string_view bytes, std::size_t stored, char before) noexcept;
  LineEnd lastLineEndingBy(std::int64_t stored) const noexcept;

  // Enough steps back to reach the block before any whose failure is
  // still to be told.
  static constexpr std::size_t kStepEndsKept = (2 * kMostBlocksWaiting + 2) * kStepsPerBlock;

  const int fd_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::int64_t taken_ = 0;
  bool writesBehind_;  // until no thread can be had
  std::unique_ptr<WriteBehind> behind_;
  std::size_t failedHereAt_ = SIZE_MAX;  // the first block written here and now that failed
  std::size_t storedHere_ = 0;  // of that block, before it failed
  int untoldError_ = 0;  // of that block, until it is told
  bool linesNoted_ = false;
  std::optional<LineEnd> ahead_;  // noted before all its bytes were taken
  LineEnd lastTakenLine_;  // the last noted line whose bytes are all taken
  std::size_t fullBlocks_ = 0;
  std::size_t behindFrom_ = 0;  // the number of the first block handed to behind_
  std::size_t fullSteps_ = 0;
  std::array<LineEnd, kStepEndsKept> stepEnds_{};  // the last line ending in each full step, by number
  std::size_t failedBlock_ = SIZE_MAX;
  std::size_t storedOfFailed_ = 0;  // of the failed block, before it failed
  ShortWriteStep failedStep_;  // from the file's start
  char lastByteHanded_ = 0;  // of the last full block
};

}  // namespace vel2lis
