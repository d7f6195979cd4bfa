// Messages and log records of documents converted side by side, delivered
// in the order of the documents, whatever order they finish in. The
// earliest unfinished document writes straight through; the others hold
// what they produce back until their turn: in memory up to a bound, beyond
// it in a private temporary file, so memory stays small whatever the
// documents hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_conversion.hpp"

namespace vel2lis {

// Bytes held back for later, in order: in memory up to a bound, beyond it
// in a nameless private file (gone whatever way the program ends). When no
// such file can be had or it takes no more, the bytes stay in memory: they
// are never dropped. Only a read of the file that fails loses them, and
// says so.
class HeldBytes {
 public:
  static constexpr std::size_t kMemoryBound = 64 * 1024;

  HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes();

  // Where memory runs out, the bytes go to the file at once.
  void append(std::string_view bytes);
  // Moves what memory holds to the file, where there is one to be had.
  void releaseMemory();
  // Hands everything held to write, in order, and forgets it.
  void drainTo(const std::function<void(std::string_view)>& write);
  bool lostAny() const noexcept { return lost_; }

 private:
  void spill();
  bool spillAlso(std::string_view bytes);
  std::string memory_;  // the bytes after those in the file
  int fd_ = -1;
  std::int64_t inFile_ = 0;
  bool spillFailed_ = false;
  bool lost_ = false;
};

// Where the ordered bytes finally go; called one at a time.
struct ReportDestinations {
  std::function<void(std::string_view)> messages;
  std::function<void(std::string_view)> log;  // empty: no log
};

class OrderedReport {
 public:
  OrderedReport(std::size_t documents, ReportDestinations destinations);
  ~OrderedReport();

  // The report of document index; safe to use from the thread converting it.
  DocumentReport& document(std::size_t index);
  // Document index has produced all it will; whatever of it and of the
  // documents after it can be delivered now is delivered.
  void finished(std::size_t index);
  // Moves what the documents hold back in memory to their files, so that
  // a document converted again for want of memory finds what they held.
  void releaseMemory();
  // Whether held bytes could not be read back (once every document finished).
  bool lostAny() const;

 private:
  class Stream;
  void deliverFrom(std::size_t index);

  ReportDestinations destinations_;
  std::mutex order_;
  std::vector<std::unique_ptr<Stream>> streams_;
  std::vector<bool> done_;
  std::size_t head_ = 0;  // the earliest document not yet finished
};

}  // namespace vel2lis
