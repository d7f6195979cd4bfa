#include "batch/ordered_report.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "base/failure.hpp"
#include "platform/atomic_output.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

namespace vel2lis {

HeldBytes::~HeldBytes() {
  if (fd_ >= 0) closeDescriptor(fd_);
}

void HeldBytes::append(std::string_view bytes) {
  try {
    memory_ += bytes;
  } catch (const std::bad_alloc&) {
    // No memory to hold them: they follow what memory held into the file.
    if (!spillAlso(bytes)) throw;
    return;
  }
  if (memory_.size() > kMemoryBound && !spillFailed_) spill();
}

void HeldBytes::releaseMemory() {
  if (!memory_.empty() && !spillFailed_) spill();
}

bool HeldBytes::spillAlso(std::string_view bytes) {
  if (spillFailed_) return false;
  spill();
  if (spillFailed_) return false;
  if (writeAll(fd_, bytes) != 0) {
    if (!truncateDescriptor(fd_, inFile_)) lost_ = true;
    spillFailed_ = true;
    return false;
  }
  inFile_ += static_cast<std::int64_t>(bytes.size());
  return true;
}

namespace {

// A file without a name in the temporary directory; -1 when none can be
// had, for want of memory for the directory's name too.
int openSpillFile() noexcept {
  try {
    return openNamelessFile(temporaryDirectory());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

// Moves the bytes in memory to the end of the file. A write that fails is
// undone (the file cut back to what it held), and from then on everything
// stays in memory.
void HeldBytes::spill() {
  if (fd_ < 0) fd_ = openSpillFile();
  if (fd_ < 0 || writeAll(fd_, memory_) != 0) {
    if (fd_ >= 0 && !truncateDescriptor(fd_, inFile_)) lost_ = true;
    spillFailed_ = true;
    return;
  }
  inFile_ += static_cast<std::int64_t>(memory_.size());
  std::string().swap(memory_);
}

void HeldBytes::drainTo(const std::function<void(std::string_view)>& write) {
  if (fd_ >= 0) {
    std::string buffer(kMemoryBound, '\0');
    for (std::int64_t offset = 0; offset < inFile_;) {
      const auto got = readAtRetrying(fd_, buffer.data(), buffer.size(), offset);
      if (got <= 0) {
        lost_ = true;
        break;
      }
      write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      offset += got;
    }
    closeDescriptor(std::exchange(fd_, -1));
    inFile_ = 0;
  }
  if (!memory_.empty()) write(memory_);
  std::string().swap(memory_);
}

// One document's report: held back until the document is the earliest
// unfinished one, then written straight through.
class OrderedReport::Stream final : public DocumentReport {
 public:
  explicit Stream(const ReportDestinations& destinations) : destinations_(destinations) {}

  void message(std::string_view line) override { pass(messages_, destinations_.messages, line); }
  void logRecords(std::string_view bytes) override {
    if (destinations_.log) pass(log_, destinations_.log, bytes);
  }

  // From now on bytes go straight through; what was held goes first.
  void deliver() {
    std::lock_guard lock(mutex_);
    messages_.drainTo(destinations_.messages);
    if (destinations_.log) log_.drainTo(destinations_.log);
    direct_ = true;
  }
  bool lostAny() {
    std::lock_guard lock(mutex_);
    return messages_.lostAny() || log_.lostAny();
  }
  void releaseMemory() {
    std::lock_guard lock(mutex_);
    messages_.releaseMemory();
    log_.releaseMemory();
  }

 private:
  void pass(HeldBytes& held, const std::function<void(std::string_view)>& destination, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (direct_) {
      destination(bytes);
    } else {
      held.append(bytes);
    }
  }

  const ReportDestinations& destinations_;
  std::mutex mutex_;
  bool direct_ = false;
  HeldBytes messages_;
  HeldBytes log_;
};

OrderedReport::OrderedReport(std::size_t documents, ReportDestinations destinations)
    : destinations_(std::move(destinations)), done_(documents, false) {
  streams_.reserve(documents);
  for (std::size_t i = 0; i < documents; ++i) streams_.push_back(std::make_unique<Stream>(destinations_));
  if (documents > 0) streams_[0]->deliver();
}

OrderedReport::~OrderedReport() = default;

DocumentReport& OrderedReport::document(std::size_t index) { return *streams_.at(index); }

void OrderedReport::finished(std::size_t index) {
  std::lock_guard lock(order_);
  done_.at(index) = true;
  if (index == head_) deliverFrom(index + 1);
}

void OrderedReport::releaseMemory() {
  for (const std::unique_ptr<Stream>& stream : streams_) stream->releaseMemory();
}

bool OrderedReport::lostAny() const {
  return std::any_of(streams_.begin(), streams_.end(), [](const auto& stream) { return stream->lostAny(); });
}

// The documents after a finished head deliver what they hold, in order, up
// to the first unfinished one, which from then on writes straight through.
void OrderedReport::deliverFrom(std::size_t index) {
  for (head_ = index; head_ < streams_.size(); ++head_) {
    streams_[head_]->deliver();
    if (!done_[head_]) return;
  }
}

}  // namespace vel2lis
