#include "platform/write_behind.hpp"

#include "platform/atomic_output.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <string_view>
#include <utility>

namespace vel2lis {

namespace {

std::atomic<std::size_t> writingThreadsStarted{0};

}  // namespace

WriteBehind::WriteBehind(int descriptor, std::size_t blockSize, std::size_t mostWaiting, FirstJob first)
    : descriptor_(descriptor), blockSize_(blockSize), mostWaiting_(mostWaiting), first_(first) {
  free_.reserve(mostWaiting + 1);  // the thread gives blocks back without asking for memory
  const BreaksKeptFromNewThreads blocked;
  thread_ = std::thread(&WriteBehind::writeBlocks, this);
  ++writingThreadsStarted;
}

std::size_t WriteBehind::threadsStarted() noexcept { return writingThreadsStarted.load(); }

WriteBehind::~WriteBehind() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int WriteBehind::handOver(std::unique_ptr<char[]>& block, std::size_t size) {
  std::unique_lock lock(mutex_);
  const std::size_t index = handed_;
  // The block mostWaiting before this one must be written first.
  if (index >= mostWaiting_) changed_.wait(lock, [&] { return done_ > index - mostWaiting_; });
  std::unique_ptr<char[]> next;
  if (free_.empty() && made_ < mostWaiting_) {
    next = std::make_unique_for_overwrite<char[]>(blockSize_);  // before the block is taken, should it fail
  }
  if (failedAt_ == SIZE_MAX) {
    waiting_.push_back({nullptr, size});  // should it fail, the block is still the caller's
    waiting_.back().bytes = std::move(block);
    wakeWriter();
  } else {
    ++done_;  // dropped: its bytes follow a lost block
  }
  // Counted only once nothing can fail: a block counted but never queued
  // would keep finish() waiting for it for ever.
  ++handed_;
  if (next) ++made_;
  if (!next && !block) {
    changed_.wait(lock, [this] { return !free_.empty(); });
    next = std::move(free_.back());
    free_.pop_back();
  }
  if (next) block = std::move(next);
  const bool due = failedAt_ != SIZE_MAX && !told_ && index >= mostWaiting_ && failedAt_ <= index - mostWaiting_;
  if (!due) return 0;
  told_ = true;
  return error_;
}

std::size_t WriteBehind::failedBlock() {
  std::unique_lock lock(mutex_);
  return failedAt_;
}

int WriteBehind::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_ == handed_ && (first_ == nullptr || firstDone_); });
  if (failedAt_ == SIZE_MAX || told_) return 0;
  told_ = true;
  return error_;
}

// Only when it sleeps, and once for each time: a wake-up is a system call
// even when the thread is already on its way or busy writing.
void WriteBehind::wakeWriter() {
  if (!writerSleeps_) return;
  writerSleeps_ = false;
  changed_.notify_all();
}

// Blocks handed over before the stop are still written in full.
void WriteBehind::writeBlocks() {
  std::unique_lock lock(mutex_);
  if (first_ != nullptr) doFirstJob(lock);
  for (;;) {
    if (waiting_.empty()) {
      while (!stopping_ && waiting_.empty()) {
        writerSleeps_ = true;  // again after a wake-up with nothing to do
        changed_.wait(lock);
      }
      writerSleeps_ = false;
      if (waiting_.empty()) return;
    }
    Block block = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    const int error = writeAll(descriptor_, std::string_view(block.bytes.get(), block.size));
    lock.lock();
    free_.push_back(std::move(block.bytes));
    if (error != 0) dropWaitingAfterFailure(error);
    ++done_;
    changed_.notify_all();
  }
}

// A first job that fails fails the file at its first block.
void WriteBehind::doFirstJob(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const int error = first_(descriptor_);
  lock.lock();
  firstDone_ = true;
  if (error != 0) dropWaitingAfterFailure(error);
  changed_.notify_all();
}

// After a failed write the blocks waiting are dropped: what follows a lost
// block must not reach the file.
void WriteBehind::dropWaitingAfterFailure(int error) {
  error_ = error;
  failedAt_ = done_;
  for (Block& dropped : waiting_) free_.push_back(std::move(dropped.bytes));
  done_ += waiting_.size();
  waiting_.clear();
}

BlockWriter::BlockWriter(int descriptor, FileWriting writing)
    : fd_(descriptor), block_(new char[kBlockSize]), writesBehind_(writing == FileWriting::behind) {}

int BlockWriter::emptyBehind(WriteBehind::FirstJob empty) {
  if (writesBehind_ && startedBehind(0, empty)) return 0;
  return empty(fd_);
}

// Whether a writing thread now takes the blocks from firstBlock on; when
// none can be had, the file is written here and now from then on.
bool BlockWriter::startedBehind(std::size_t firstBlock, WriteBehind::FirstJob first) {
  try {
    behind_ = std::make_unique<WriteBehind>(fd_, kBlockSize, kMostBlocksWaiting, first);
    behindFrom_ = firstBlock;
    return true;
  } catch (const std::system_error&) {
    writesBehind_ = false;
    return false;
  }
}

int BlockWriter::filled(std::size_t count) {
  used_ += count;
  taken_ += static_cast<std::int64_t>(count);
  return used_ == kBlockSize ? writeFullBlock() : 0;
}

int BlockWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), kBlockSize - used_);
    std::memcpy(block_.get() + used_, bytes.data(), taken);
    bytes.remove_prefix(taken);
    if (const int error = filled(taken)) return error;
  }
  return 0;
}

int BlockWriter::writeFullBlock() {
  const std::size_t size = std::exchange(used_, 0);
  const std::size_t number = fullBlocks_;
  noteBlockEnd();
  if (!behind_ && (!writesBehind_ || !startedBehind(number, nullptr))) return writeHereAndNow(number, size);
  const int error = behind_->handOver(block_, size);
  return error == 0 ? 0 : failedAt(behindFrom_ + behind_->failedBlock(), error);
}

// A failed block is told at the hand-over a WriteBehind would tell it at,
// or by finish: the conversion stops at the same point however its file is
// written. Nothing after the failed block reaches the file.
int BlockWriter::writeHereAndNow(std::size_t number, std::size_t size) {
  if (failedHereAt_ == SIZE_MAX) {
    untoldError_ = writeAll(fd_, std::string_view(block_.get(), size));
    if (untoldError_ != 0) failedHereAt_ = number;
  }
  if (untoldError_ == 0 || number < failedHereAt_ + kMostBlocksWaiting) return 0;
  return failedAt(failedHereAt_, std::exchange(untoldError_, 0));
}

int BlockWriter::failedAt(std::size_t block, int error) noexcept {
  if (error != 0 && failedBlock_ == SIZE_MAX) failedBlock_ = block;
  return error;
}

int BlockWriter::finish(bool keepingAfterAFailure) noexcept {
  int error = 0;
  if (behind_) {
    error = behind_->finish();
    if (error != 0) failedAt(behindFrom_ + behind_->failedBlock(), error);
  } else if (untoldError_ != 0) {
    error = failedAt(failedHereAt_, std::exchange(untoldError_, 0));
  }
  behind_.reset();
  if (error == 0 || keepingAfterAFailure) {
    const int rest = writeAll(fd_, std::string_view(block_.get(), used_));
    if (error == 0) error = failedAt(fullBlocks_, rest);
  }
  used_ = 0;
  return error;
}

void BlockWriter::lineEndsAt(std::int64_t line, std::int64_t offset) noexcept {
  linesNoted_ = true;
  if (ahead_ && ahead_->offset <= taken_) lastTakenLine_ = *ahead_;
  ahead_ = LineEnd{line, offset};
  if (offset <= taken_) {
    lastTakenLine_ = *ahead_;
    ahead_.reset();
  }
  // A line whose last bytes filled a block is noted after that block went.
  const auto fullBlocksEnd = static_cast<std::int64_t>(fullBlocks_ * kBlockSize);
  if (fullBlocks_ > 0 && offset <= fullBlocksEnd)
    blockEnds_[(fullBlocks_ - 1) % kBlockEndsKept] = LineEnd{line, offset};
}

// Called as a block fills up: taken_ is then where it ends.
void BlockWriter::noteBlockEnd() noexcept {
  if (ahead_ && ahead_->offset <= taken_) {
    lastTakenLine_ = *ahead_;
    ahead_.reset();
  }
  blockEnds_[fullBlocks_ % kBlockEndsKept] = lastTakenLine_;
  ++fullBlocks_;
}

std::optional<BlockWriter::LineEnd> BlockWriter::lastLineStored() const noexcept {
  if (!linesNoted_ || failedBlock_ == SIZE_MAX) return std::nullopt;
  // Every block before the failed one is stored whole; a block too far
  // back to be known keeps nothing, which is never wrong.
  if (failedBlock_ == 0 || fullBlocks_ - failedBlock_ >= kBlockEndsKept) return LineEnd{};
  return blockEnds_[(failedBlock_ - 1) % kBlockEndsKept];
}

std::optional<std::int64_t> BlockWriter::stopAfterFailure(bool cutBack) noexcept {
  abandon();
  const std::optional<LineEnd> kept = lastLineStored();
  if (!kept) return std::nullopt;
  if (cutBack) truncateDescriptor(fd_, kept->offset);
  return kept->line;
}

void BlockWriter::abandon() noexcept {
  behind_.reset();
  used_ = 0;
}

}  // namespace vel2lis
