// Documents converted again when memory runs out: fewer at once, then one
// on a single thread, and nothing they reported said twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "batch/memory_shortage.hpp"

namespace vel2lis {
namespace {

// Everything a document reported, as it arrived.
struct Collected final : DocumentReport {
  void message(std::string_view lines) override { messages += lines; }
  void logRecords(std::string_view bytes) override { log += bytes; }
  std::string messages;
  std::string log;
};

// Each attempt reports a prefix of the same messages and records, cut
// where it ran out of memory, and the last whole: what arrives is the
// whole once.
TEST(MemoryShortage, WhatAnEarlierAttemptReportedIsNotReportedAgain) {
  const std::string whole = "D.89T:1: one\nD.89T:2: two\nD.89T:3: three\n";
  const std::string records = "Conversion de D.89T\r\nligne 1\r\nligne 2\r\n";
  struct Case {
    const char* what;
    std::vector<std::size_t> cutAt;  // where each failed attempt stopped, in bytes of both
  };
  const std::vector<Case> cases = {
      {"no failure", {}},
      {"one failure midway", {17}},
      {"a later attempt stops sooner", {30, 5}},
      {"an attempt reports nothing", {0, 20}},
      {"cut inside a run passed at once", {13, 13, 31}},
  };
  for (const Case& c : cases) {
    Collected out;
    AttemptReport attempts(out);
    auto report = [&](std::size_t upTo) {
      // In runs of 7 bytes, as a conversion passes them on in pieces.
      for (std::size_t at = 0; at < upTo; at += 7) {
        attempts.message(std::string_view(whole).substr(at, std::min<std::size_t>(7, upTo - at)));
        if (at < records.size()) {
          attempts.logRecords(std::string_view(records).substr(at, std::min<std::size_t>(7, upTo - at)));
        }
      }
    };
    for (const std::size_t cut : c.cutAt) {
      report(cut);
      attempts.startAgain();
    }
    report(whole.size());
    EXPECT_EQ(out.messages, whole) << c.what;
    EXPECT_EQ(out.log, records) << c.what;
  }
}

// A document that runs out of memory alone on one thread fails for it;
// before that it is tried alone with its processors, then on one thread.
TEST(MemoryShortage, OnlyAnAttemptAloneOnOneThreadFailsForMemory) {
  ConversionGate gate(1);
  Collected out;
  std::vector<AttemptLimits> seen;
  int relieved = 0;
  const BatchResult result = convertWithinMemory(
      gate, 4, out,
      [&](DocumentReport&, const AttemptLimits& limits) {
        seen.push_back(limits);
        BatchResult failed;
        failed.outOfMemory = true;
        return failed;
      },
      [&] { ++relieved; });
  EXPECT_TRUE(result.outOfMemory);
  EXPECT_FALSE(result.converted);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].cores, 4u);
  EXPECT_TRUE(seen[0].triedAgainOnShortage);
  EXPECT_TRUE(seen[0].first);
  EXPECT_EQ(seen[1].cores, 1u);
  EXPECT_FALSE(seen[1].triedAgainOnShortage) << "the last attempt reports its shortage";
  EXPECT_FALSE(seen[1].first) << "a later attempt counts nothing on the bar again";
  EXPECT_EQ(relieved, 1);

  // A std::bad_alloc thrown on the last attempt goes on to the caller.
  EXPECT_THROW(
      convertWithinMemory(
          gate, 1, out, [](DocumentReport&, const AttemptLimits&) -> BatchResult { throw std::bad_alloc(); }, [] {}),
      std::bad_alloc);
}

// Eight documents on eight threads, in a memory that holds two at once:
// each that finds too many others converting runs short and is converted
// again. Every document is converted in the end, its report said once.
TEST(MemoryShortage, DocumentsThatRunShortTogetherAreConvertedWithFewerAtOnce) {
  constexpr unsigned kDocuments = 8;
  constexpr unsigned kRoomFor = 2;
  ConversionGate gate(kDocuments);
  std::atomic<unsigned> running{0};
  std::atomic<unsigned> shortages{0};
  std::atomic<unsigned> converted{0};
  std::mutex reports;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < kDocuments; ++i) {
    threads.emplace_back([&] {
      Collected out;
      const BatchResult result = convertWithinMemory(
          gate, 1, out,
          [&](DocumentReport& report, const AttemptLimits&) {
            const unsigned together = ++running;
            report.message("started\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            BatchResult outcome;
            if (together > kRoomFor) {
              ++shortages;
              outcome.outOfMemory = true;
            } else {
              outcome.converted = true;
            }
            --running;
            return outcome;
          },
          [] {});
      const std::lock_guard lock(reports);
      EXPECT_TRUE(result.converted);
      EXPECT_EQ(out.messages, "started\n") << "said once, whatever the attempts";
      if (result.converted) ++converted;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(converted.load(), kDocuments);
  EXPECT_GT(shortages.load(), 0u) << "eight at once do not fit";
}

// A shortage leaves one place fewer than were taken: a document that
// comes then waits until one is left, and with one place left a document
// is alone.
TEST(MemoryShortage, TheGateNarrowsToOnePlaceFewerThanWereTaken) {
  ConversionGate gate(3);
  auto first = std::make_unique<ConversionGate::Place>(gate);
  auto second = std::make_unique<ConversionGate::Place>(gate);
  {
    const ConversionGate::Place third(gate);
    EXPECT_FALSE(third.alone());
    gate.narrow();  // three taken: two places from now on
  }
  std::atomic<bool> entered{false};
  std::thread waiting([&] {
    const ConversionGate::Place late(gate);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered.load()) << "two places, both taken";
  second.reset();
  waiting.join();
  EXPECT_TRUE(entered.load());
  gate.narrow();  // one taken: one place, never none
  first.reset();
  const ConversionGate::Place only(gate);
  EXPECT_TRUE(only.alone());
}

// Memory that runs out before a document has said anything: it is tried
// again with one place fewer than those converting with it, and once more
// alone, then no more.
TEST(MemoryShortage, ADocumentShortBeforeItBeganIsTriedAgainThenOnceAlone) {
  ConversionGate gate(4);
  {
    const ConversionGate::Place converting(gate);
    EarlyShortage shortage;
    EXPECT_TRUE(shortage.triedAgain(gate));  // four places, one taken: one from now on
    EXPECT_TRUE(shortage.triedAgain(gate)) << "once more, alone";
    EXPECT_FALSE(shortage.triedAgain(gate));
  }
  const ConversionGate::Place only(gate);
  EXPECT_TRUE(only.alone());
}

}  // namespace
}  // namespace vel2lis
