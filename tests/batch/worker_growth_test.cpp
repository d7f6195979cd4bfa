// How many workers a run of small documents grows to.
#include <gtest/gtest.h>

#include <vector>

#include "batch/worker_growth.hpp"

namespace vel2lis {
namespace {

constexpr std::size_t kWindow = 4;
constexpr unsigned kNoLimit = 1000;  // documents that may be converted at once

// Finishes windows of documents, each window taking the nanoseconds given,
// and says how many workers there are after each, and which were asked for.
struct Grown {
  std::vector<unsigned> workers;
  unsigned started = 0;
};

// allowed: the documents that may be converted at once in each window
// (none given: no limit).
Grown grow(WorkerGrowth& growth, const std::vector<std::int64_t>& windowTimes,
           const std::vector<unsigned>& allowed = {}) {
  Grown grown;
  std::int64_t now = 0;
  for (std::size_t w = 0; w < windowTimes.size(); ++w) {
    for (std::size_t i = 0; i < kWindow; ++i) {
      now += windowTimes[w] / static_cast<std::int64_t>(kWindow);
      if (growth.documentFinished(now, allowed.empty() ? kNoLimit : allowed[w])) ++grown.started;
    }
    grown.workers.push_back(growth.workers());
  }
  return grown;
}

struct GrowthCase {
  const char* name;
  unsigned most;
  std::vector<std::int64_t> windowTimes;  // each window's time, in turn
  std::vector<unsigned> workers;  // after each window
  unsigned started;
};

TEST(WorkerGrowth, AddsWorkersWhileTheyPayAndDropsTheOneThatDidNot) {
  const GrowthCase cases[] = {
      {"every worker pays", 4, {1000, 500, 340, 250, 250}, {2, 3, 4, 4, 4}, 3},
      {"the second does not pay", 8, {1000, 900, 100, 100}, {2, 1, 1, 1}, 1},
      {"the third does not pay", 8, {1000, 500, 450, 100}, {2, 3, 2, 2}, 2},
      // 1.2 times the rate is the least that keeps a worker.
      {"just enough gain", 3, {1200, 996, 828}, {2, 3, 3}, 2},
      {"just short of it", 3, {1200, 1004, 100}, {2, 1, 1}, 1},
      {"one worker asked for", 1, {1000, 100, 100}, {1, 1, 1}, 0},
      {"slower with more", 4, {1000, 2000, 100, 100}, {2, 1, 1, 1}, 1},
  };
  for (const GrowthCase& c : cases) {
    WorkerGrowth growth(c.most, 0, kWindow);
    const Grown grown = grow(growth, c.windowTimes);
    EXPECT_EQ(grown.workers, c.workers) << c.name;
    EXPECT_EQ(grown.started, c.started) << c.name;
  }
}

// Fewer documents at once once memory ran short: the workers beyond those
// are let go, and none is added again, however well they would pay.
TEST(WorkerGrowth, NeverMoreWorkersThanDocumentsAllowedAtOnce) {
  struct Case {
    const char* name;
    unsigned most;
    std::vector<std::int64_t> windowTimes;
    std::vector<unsigned> allowed;  // in each window
    std::vector<unsigned> workers;  // after each window
    unsigned started;
  };
  const Case cases[] = {
      {"fewer allowed than asked for", 8, {1000, 500, 340, 250, 200}, {3, 3, 3, 3, 3}, {2, 3, 3, 3, 3}, 2},
      {"one allowed from the start", 8, {1000, 500, 340}, {1, 1, 1}, {1, 1, 1}, 0},
      {"narrowed while growing", 8, {1000, 500, 340, 250}, {8, 8, 2, 8}, {2, 3, 2, 2}, 2},
      {"narrowed to one once settled", 2, {1000, 500, 100, 100}, {8, 8, 1, 8}, {2, 2, 1, 1}, 1},
      {"allowed just as many as there are", 8, {1000, 500, 340}, {8, 3, 3}, {2, 3, 3}, 2},
  };
  for (const Case& c : cases) {
    WorkerGrowth growth(c.most, 0, kWindow);
    const Grown grown = grow(growth, c.windowTimes, c.allowed);
    EXPECT_EQ(grown.workers, c.workers) << c.name;
    EXPECT_EQ(grown.started, c.started) << c.name;
  }
}

TEST(WorkerGrowth, WorkersBeyondThoseAllowedLeave) {
  WorkerGrowth growth(8, 0, kWindow);
  grow(growth, {1000, 500});  // three workers, the second having paid
  ASSERT_TRUE(growth.keeps(2));
  growth.documentFinished(400, 1);  // the gate now lets one document through at a time
  EXPECT_TRUE(growth.keeps(0));
  EXPECT_FALSE(growth.keeps(1));
  EXPECT_FALSE(growth.keeps(2));
}

TEST(WorkerGrowth, TheLastAddedLeavesWhenItDidNotPay) {
  WorkerGrowth growth(8, 0, kWindow);
  grow(growth, {1000, 500, 450});  // a third worker was added and did not pay
  EXPECT_TRUE(growth.keeps(0));
  EXPECT_TRUE(growth.keeps(1));
  EXPECT_FALSE(growth.keeps(2));
}

TEST(WorkerGrowth, AWorkerThatCannotBeStartedEndsTheGrowth) {
  WorkerGrowth growth(8, 0, kWindow);
  Grown grown = grow(growth, {1000});
  ASSERT_EQ(grown.started, 1u);
  growth.noMoreWorkers();  // the thread asked for could not be had
  EXPECT_EQ(growth.workers(), 1u);
  EXPECT_FALSE(growth.keeps(1));
  grown = grow(growth, {100, 100});
  EXPECT_EQ(grown.started, 0u);
  EXPECT_EQ(growth.workers(), 1u);
}

}  // namespace
}  // namespace vel2lis
