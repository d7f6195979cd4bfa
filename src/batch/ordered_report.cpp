#include "batch/ordered_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.hpp"
#include "platform/descriptor_io.hpp"

namespace vel2lis {

void HeldBytes::append(std::string_view bytes) {
  if (spillWriter_) {
    try {
      spillWriter_->write(bytes);
      return;
    } catch (const Failure&) {
      // The spill file takes no more: what follows is held in memory.
      spillWriter_.reset();
    }
  }
  memory_ += bytes;
  if (memory_.size() > kMemoryBound) spill();
}

void HeldBytes::spill() {
  try {
    spill_.emplace(TemporaryFile::privateSpool(temporaryDirectory(), "held"));
    spillWriter_ = spill_->takeFile();
    spillWriter_->write(memory_);
    std::string().swap(memory_);
  } catch (const Failure&) {
    // No room for a spill file: the bytes stay in memory rather than be lost.
    spillWriter_.reset();
    spill_.reset();
  }
}

void HeldBytes::seal() {
  if (!spillWriter_) return;
  std::unique_ptr<OutputFile> closing = std::move(spillWriter_);
  try {
    closing->close();
  } catch (const Failure&) {
    // What the spill file could not take is lost with it; the rest is kept.
  }
}

void HeldBytes::drainTo(const std::function<void(std::string_view)>& write) {
  if (spill_) {
    seal();
    const int fd = ::open(spill_->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(FailureKind::fileNotFound, "held messages lost");
    std::string buffer(kMemoryBound, '\0');
    for (;;) {
      const ssize_t got = readRetrying(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    spill_.reset();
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
  void seal() {
    std::lock_guard lock(mutex_);
    messages_.seal();
    log_.seal();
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
  if (index != head_) {
    streams_[index]->seal();
    return;
  }
  deliverFrom(index + 1);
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
