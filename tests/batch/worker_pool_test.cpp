// The threads that convert a run's documents: all at once, or grown one by
// one while they pay, and never beyond the documents the memory gate lets
// through at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/memory_shortage.hpp"
#include "batch/worker_pool.hpp"

namespace vel2lis {
namespace {

struct Silent final : DocumentReport {
  void message(std::string_view) override {}
  void logRecords(std::string_view) override {}
};

// What each document went through, by its number.
struct Finished {
  unsigned worker = 0;
  unsigned placesAtStart = 0;  // what the gate allowed as the document was taken
  bool converted = false;
};

// Documents that each take a millisecond to convert (a wait, which more
// workers share out whatever the processors), taken in turn by a pool's
// workers through a memory gate, as the batch program takes them. From the
// document numbered shrinkAt on, the memory holds one conversion at a time:
// an attempt that finds another converting runs short.
class GatedRun {
 public:
  GatedRun(unsigned documents, unsigned places, unsigned shrinkAt)
      : documents_(documents), shrinkAt_(shrinkAt), gate_(places), finished_(documents) {}

  // Converts every document; gives the workers that started.
  void convertAll(unsigned workers, bool grows) {
    ASSERT_GE(pool_.start(workers, grows), 1u);
    pool_.join();
  }
  const std::vector<Finished>& finished() const { return finished_; }
  unsigned placesLeft() { return gate_.places(); }

 private:
  void work(unsigned worker) {
    for (unsigned index = next_++; index < documents_; index = next_++) {
      Finished& record = finished_[index];
      record.worker = worker;
      record.placesAtStart = gate_.places();
      Silent report;
      const auto attempt = [&](DocumentReport&, const AttemptLimits&) {
        const unsigned together = ++converting_;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        BatchResult result;
        result.outOfMemory = index >= shrinkAt_ && together > 1;
        result.converted = !result.outOfMemory;
        --converting_;
        return result;
      };
      record.converted = convertWithinMemory(gate_, 1, report, attempt, [] {}).converted;
      if (!pool_.documentFinished(worker, gate_.places())) return;
    }
  }

  const unsigned documents_;
  const unsigned shrinkAt_;
  ConversionGate gate_;
  std::atomic<unsigned> next_{0};
  std::atomic<unsigned> converting_{0};
  std::vector<Finished> finished_;  // each written by the worker that took it
  WorkerPool pool_{[this](unsigned worker) { work(worker); }};
};

std::set<unsigned> workersOf(const std::vector<Finished>& finished) {
  std::set<unsigned> workers;
  for (const Finished& document : finished) workers.insert(document.worker);
  return workers;
}

TEST(WorkerPool, EveryDocumentIsConvertedOnceByTheWorkersStarted) {
  for (const bool grows : {false, true}) {
    GatedRun run(400, 4, 400);
    run.convertAll(4, grows);
    for (const Finished& document : run.finished()) EXPECT_TRUE(document.converted) << grows;
    const std::set<unsigned> workers = workersOf(run.finished());
    EXPECT_LE(*workers.rbegin(), 3u) << "numbered from 0, no more than asked for";
    if (!grows) {
      EXPECT_EQ(workers.size(), 4u) << "all started at once";
    }
  }
}

// Documents that wait rather than compute: each worker added pays, and the
// pool grows beyond one (up to the places of the gate, never past them).
TEST(WorkerPool, AGrowingPoolStopsAtThePlacesOfTheGate) {
  GatedRun run(700, 3, 700);
  run.convertAll(8, true);
  const std::set<unsigned> workers = workersOf(run.finished());
  EXPECT_GE(workers.size(), 2u) << "waiting documents pay for more workers";
  EXPECT_LE(workers.size(), 3u) << "no more workers than documents may convert at once";
}

// Once the gate lets one document through at a time, the workers beyond
// the first take no more documents (each may have one already on its
// way), and no worker is added: every document is converted all the same.
TEST(WorkerPool, WorkersTheGateTakesAwayLeaveAndNoneIsAdded) {
  constexpr unsigned kDocuments = 600;
  constexpr unsigned kShrinkAt = 300;
  GatedRun run(kDocuments, 8, kShrinkAt);
  run.convertAll(8, true);
  EXPECT_EQ(run.placesLeft(), 1u);
  const std::vector<Finished>& finished = run.finished();
  std::vector<Finished> before(finished.begin(), finished.begin() + kShrinkAt);
  ASSERT_GE(workersOf(before).size(), 2u) << "the pool grew before memory ran short";
  std::vector<unsigned> takenWhenAlone(8, 0);
  for (const Finished& document : finished) {
    EXPECT_TRUE(document.converted);
    if (document.placesAtStart == 1) ++takenWhenAlone[document.worker];
  }
  for (unsigned worker = 1; worker < takenWhenAlone.size(); ++worker) {
    EXPECT_LE(takenWhenAlone[worker], 1u) << "worker " << worker << " kept taking documents";
  }
  const unsigned started = *workersOf(finished).rbegin() + 1;
  EXPECT_LE(started, *workersOf(before).rbegin() + 2) << "a worker was added once memory ran short";
}

}  // namespace
}  // namespace vel2lis
