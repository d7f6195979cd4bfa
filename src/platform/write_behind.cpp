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

// The step of a block that its first `stored` bytes end in. Without the
// memory for it, no step: the lines are then told as the steps before.
ShortWriteStep stepOf(std::string_view block, std::size_t stored, char beforeBlock) noexcept {
  ShortWriteStep step;
  const std::size_t from = stored / kLineStepSize * kLineStepSize;
  step.from = static_cast<std::int64_t>(from);
  step.before = from > 0 ? block[from - 1] : beforeBlock;
  try {
    step.bytes.assign(block.substr(std::min(from, block.size()), kLineStepSize));
  } catch (const std::bad_alloc&) {
    step.bytes.clear();
  }
  return step;
}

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

std::size_t WriteBehind::storedOfFailedBlock() {
  std::unique_lock lock(mutex_);
  return storedOfFailed_;
}

ShortWriteStep WriteBehind::takeFailedStep() {
  std::unique_lock lock(mutex_);
  return std::move(failedStep_);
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
    std::size_t stored = 0;
    const int error = writeAll(descriptor_, std::string_view(block.bytes.get(), block.size), &stored);
    lock.lock();
    const std::string_view written(block.bytes.get(), block.size);
    if (error != 0 && failedAt_ == SIZE_MAX) failedStep_ = stepOf(written, stored, lastByteWritten_);
    if (error == 0 && block.size > 0) lastByteWritten_ = written.back();
    free_.push_back(std::move(block.bytes));
    if (error != 0) dropWaitingAfterFailure(error, stored);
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
  if (error != 0) dropWaitingAfterFailure(error, 0);
  changed_.notify_all();
}

// After a failed write the blocks waiting are dropped: what follows a lost
// block must not reach the file.
void WriteBehind::dropWaitingAfterFailure(int error, std::size_t stored) {
  error_ = error;
  failedAt_ = done_;
  storedOfFailed_ = stored;
  for (Block& dropped : waiting_) free_.push_back(std::move(dropped.bytes));
  done_ += waiting_.size();
  waiting_.clear();
}

BlockWriter::BlockWriter(int descriptor, FileWriting writing)
    : fd_(descriptor), block_(new char[kBlockSize + 1]), writesBehind_(writing == FileWriting::behind) {}

int BlockWriter::emptyBehind(WriteBehind::FirstJob empty) {
  if (writesBehind_ && startedBehind(0, empty)) return 0;
  return empty(fd_);
}

// Whether a writing thread now takes the blocks from firstBlock on; when
// none can be had, the file is written here and now from then on.
bool BlockWriter::startedBehind(std::size_t firstBlock, WriteBehind::FirstJob first) {
  try {
    behind_ = std::make_unique<WriteBehind>(fd_, kBlockSize + 1, kMostBlocksWaiting, first);
    behindFrom_ = firstBlock;
    return true;
  } catch (const std::system_error&) {
    writesBehind_ = false;
    return false;
  }
}

// The room lent ends at a step's end, and so does every piece write
// takes: a step is full at the end of a call, never within one.
int BlockWriter::filled(std::size_t count) {
  used_ += count;
  taken_ += static_cast<std::int64_t>(count);
  if (count > 0 && used_ % kStepSize == 0) noteStepEnd();
  return used_ == kBlockSize ? writeFullBlock() : 0;
}

int BlockWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), kStepSize - used_ % kStepSize);
    std::memcpy(block_.get() + used_, bytes.data(), taken);
    bytes.remove_prefix(taken);
    if (const int error = filled(taken)) return error;
  }
  return 0;
}

int BlockWriter::writeFullBlock() {
  const std::size_t size = std::exchange(used_, 0);
  const std::size_t number = fullBlocks_++;
  if (!behind_ && (!writesBehind_ || !startedBehind(number, nullptr))) return writeHereAndNow(number, size);
  const char last = block_[size - 1];
  const int error = behind_->handOver(block_, size);
  lastByteHanded_ = last;
  if (error == 0) return 0;
  failedBehind(error);
  return error;
}

void BlockWriter::failedBehind(int error) noexcept {
  const std::size_t block = behindFrom_ + behind_->failedBlock();
  if (failedBlock_ == SIZE_MAX) {
    failedStep_ = behind_->takeFailedStep();
    failedStep_.from += static_cast<std::int64_t>(block * kBlockSize);
  }
  failedAt(block, error, behind_->storedOfFailedBlock());
}

// Once, for the first write that fails.
void BlockWriter::keepFailedStep(std::size_t block, std::string_view bytes, std::size_t stored, char before) noexcept {
  failedStep_ = stepOf(bytes, stored, before);
  failedStep_.from += static_cast<std::int64_t>(block * kBlockSize);
}

// A failed block is told at the hand-over a WriteBehind would tell it at,
// or by finish: the conversion stops at the same point however its file is
// written. Nothing after the failed block reaches the file.
int BlockWriter::writeHereAndNow(std::size_t number, std::size_t size) {
  if (failedHereAt_ == SIZE_MAX) {
    const std::string_view bytes(block_.get(), size);
    untoldError_ = writeAll(fd_, bytes, &storedHere_);
    if (untoldError_ != 0) {
      failedHereAt_ = number;
      keepFailedStep(number, bytes, storedHere_, lastByteHanded_);
    }
    lastByteHanded_ = bytes.back();
  }
  if (untoldError_ == 0 || number < failedHereAt_ + kMostBlocksWaiting) return 0;
  return failedAt(failedHereAt_, std::exchange(untoldError_, 0), storedHere_);
}

int BlockWriter::failedAt(std::size_t block, int error, std::size_t stored) noexcept {
  if (error != 0 && failedBlock_ == SIZE_MAX) {
    failedBlock_ = block;
    storedOfFailed_ = stored;
  }
  return error;
}

int BlockWriter::finish(bool keepingAfterAFailure) noexcept {
  int error = 0;
  if (behind_) {
    error = behind_->finish();
    if (error != 0) failedBehind(error);
  } else if (untoldError_ != 0) {
    error = failedAt(failedHereAt_, std::exchange(untoldError_, 0), storedHere_);
  }
  behind_.reset();
  if (error == 0 || keepingAfterAFailure) {
    std::size_t stored = 0;
    const std::string_view bytes(block_.get(), used_);
    const int rest = writeAll(fd_, bytes, &stored);
    if (error == 0 && rest != 0) keepFailedStep(fullBlocks_, bytes, stored, lastByteHanded_);
    if (error == 0) error = failedAt(fullBlocks_, rest, stored);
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
  // A line whose last bytes filled a step is noted after that step went.
  const auto fullStepsEnd = static_cast<std::int64_t>(fullSteps_ * kStepSize);
  if (fullSteps_ > 0 && offset <= fullStepsEnd) stepEnds_[(fullSteps_ - 1) % kStepEndsKept] = LineEnd{line, offset};
}

// Called as a step fills up: taken_ is then where it ends.
void BlockWriter::noteStepEnd() noexcept {
  if (ahead_ && ahead_->offset <= taken_) {
    lastTakenLine_ = *ahead_;
    ahead_.reset();
  }
  stepEnds_[fullSteps_ % kStepEndsKept] = lastTakenLine_;
  ++fullSteps_;
}

std::optional<BlockWriter::LineEnd> BlockWriter::lastLineStored() const noexcept {
  if (!linesNoted_ || failedBlock_ == SIZE_MAX) return std::nullopt;
  // Every block before the failed one is stored whole, and the failed one
  // as far as its short write went. A step too far back to be known keeps
  // nothing, which is never wrong.
  return lastLineEndingBy(static_cast<std::int64_t>(failedBlock_ * kBlockSize + storedOfFailed_));
}

// The last line whose end is known to be among the first `stored` bytes:
// the last one of the steps stored whole, then those of the step the short
// write ended in, when the CR LF pairs there are exactly the line ends
// that fall in it (a CR LF within a line's output makes them more).
BlockWriter::LineEnd BlockWriter::lastLineEndingBy(std::int64_t stored) const noexcept {
  const auto steps = static_cast<std::size_t>(stored) / kStepSize;
  const auto mark = static_cast<std::int64_t>(steps * kStepSize);
  if (fullSteps_ - steps >= kStepEndsKept) return LineEnd{};
  const LineEnd kept = steps > 0 ? stepEnds_[(steps - 1) % kStepEndsKept] : LineEnd{};
  const LineEnd next = steps < fullSteps_ ? stepEnds_[steps % kStepEndsKept] : lastTakenLine_;
  if (next.line <= kept.line) return kept;
  if (next.offset <= stored) return next;
  const ShortWriteStep& step = failedStep_;
  if (step.from != mark || next.offset > mark + static_cast<std::int64_t>(step.bytes.size())) return kept;
  std::int64_t ends = 0;
  LineEnd reached = kept;
  for (std::size_t i = 0; mark + static_cast<std::int64_t>(i) < next.offset; ++i) {
    const char before = i > 0 ? step.bytes[i - 1] : step.before;
    if (step.bytes[i] != '\n' || before != '\r') continue;
    ++ends;
    const std::int64_t end = mark + static_cast<std::int64_t>(i) + 1;
    if (end <= stored) reached = LineEnd{kept.line + ends, end};
  }
  return ends == next.line - kept.line ? reached : kept;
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
