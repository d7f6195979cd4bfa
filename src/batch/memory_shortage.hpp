// Documents converted side by side each take memory of their own: when the
// address space runs short, fewer are converted at once, down to one on a
// single thread, and a document that ran out of memory is converted again.
// Only a document that finds no memory alone, on one thread, fails for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "batch/batch_conversion.hpp"

namespace vel2lis {

// How many documents may be converted at once.
class ConversionGate {
 public:
  explicit ConversionGate(unsigned places) noexcept : places_(places == 0 ? 1 : places) {}

  // Waits for a place, and holds it while it lives.
  class Place {
   public:
    explicit Place(ConversionGate& gate);
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    // Whether no other document can be converted meanwhile.
    bool alone() const noexcept { return alone_; }

   private:
    ConversionGate& gate_;
    bool alone_;
  };

  // A document ran out of memory while others were converted: from now on
  // one place fewer than were taken then, and never less than one.
  void narrow() noexcept;
  // The same for a document that ran out of memory before it took a place:
  // one place fewer than it and those converting make. False when a single
  // place is left, for a document alone.
  bool narrowFromOutside() noexcept;

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned places_;
  unsigned taken_ = 0;
};

// A document whose memory ran out before it said anything (before its
// conversion took a place): tried again with one document fewer at a time
// while others convert, and once more alone.
class EarlyShortage {
 public:
  bool triedAgain(ConversionGate& gate) noexcept {
    if (triedAlone_) return false;
    triedAlone_ = !gate.narrowFromOutside();
    return true;
  }

 private:
  bool triedAlone_ = false;
};

// A document's report for its attempts: what an attempt passes on that an
// earlier one already did (the conversion's messages and records repeat
// themselves byte for byte) is not passed on again.
class AttemptReport final : public DocumentReport {
 public:
  explicit AttemptReport(DocumentReport& report) noexcept : report_(report) {}
  void message(std::string_view lines) override { pass(lines, messages_, &DocumentReport::message); }
  void logRecords(std::string_view bytes) override { pass(bytes, log_, &DocumentReport::logRecords); }
  // Another attempt starts from the beginning.
  void startAgain() noexcept;

 private:
  struct Counts {
    std::uint64_t passedBefore = 0;  // the most that any earlier attempt passed on
    std::uint64_t passed = 0;  // by this attempt
  };
  void pass(std::string_view bytes, Counts& counts, void (DocumentReport::*to)(std::string_view));

  DocumentReport& report_;
  Counts messages_;
  Counts log_;
};

// What an attempt may take: the processors the document may share itself
// out on, and whether a shortage of memory is left to the caller to try
// again (not reported) or is the document's failure.
struct AttemptLimits {
  unsigned cores = 1;
  bool triedAgainOnShortage = false;
  bool first = true;  // later attempts count nothing on the progress bar
};
using ConversionAttempt = std::function<BatchResult(DocumentReport& report, const AttemptLimits& limits)>;

// Converts through attempt, with fewer documents at once and then on one
// thread while memory runs out (a std::bad_alloc thrown by the attempt
// counts as its running out); relieve frees what memory it can before each
// new attempt.
BatchResult convertWithinMemory(ConversionGate& gate, unsigned cores, DocumentReport& report,
                                const ConversionAttempt& attempt, const std::function<void()>& relieve);

}  // namespace vel2lis
