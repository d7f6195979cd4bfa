// The calling thread translating beside a worker: with the worker held back
// until the calling thread has translated a line itself, the chunks it
// takes are joined in their turn, and a line that fails in one of them
// fails the document exactly where the one-thread loop fails it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "convert/document_conversion.hpp"
#include "convert/line_chunks.hpp"
#include "memory_files.hpp"
#include "recording_target.hpp"

namespace vel2lis {
namespace {

// Log messages are put together by whichever thread translates a line.
// The first time a thread other than the calling one composes, it waits
// (a while at most) until the calling thread has composed one, so that the
// calling thread must translate a chunk of its own; the line failAtLine
// fails when composed.
class GatedTarget final : public TranslationTarget {
 public:
  GatedTarget() : TranslationTarget(outputSink_), outputSink_(output, 0), logSink_(logBytes, 0) {}

  std::string output;
  std::string logBytes;
  std::string messages;
  std::vector<std::string> notices;
  std::int64_t failAtLine = 0;

  void writeLogLine(std::string_view text) override {
    composeLogMessage(messages, lineNumber, text);
    logSink_.write(text);
    logSink_.write(lineEnd);
  }
  TextSink* logLinesSink() override { return &logSink_; }
  bool showsLogMessages() const override { return true; }
  void composeLogMessage(std::string& into, std::int64_t line, std::string_view logLine) const override {
    holdOffTheCallingThread(line);
    if (line == failAtLine) throw Failure(FailureKind::invalidArgument, "the line marked to fail");
    into += std::to_string(line) + ": " + std::string(logLine) + "\n";
  }
  void showLogMessages(std::string_view shown) override { messages += shown; }
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    if (onceFlag != nullptr && *onceFlag != 0) return;
    if (onceFlag != nullptr) *onceFlag = 1;
    notices.push_back(std::to_string(slot) + " " + std::string(text));
  }

  std::int64_t lineNumber = 0;  // the line started last, for the one-thread loop
  // The lines whose messages the calling thread put together.
  std::set<std::int64_t> composedByCaller() const {
    std::lock_guard lock(mutex_);
    return byCaller_;
  }

 private:
  void holdOffTheCallingThread(std::int64_t line) const {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() == caller_) {
      byCaller_.insert(line);
      composed_.notify_all();
    } else if (!heldOff_) {
      // Once: should the calling thread never translate, the run goes on.
      heldOff_ = true;
      composed_.wait_for(lock, std::chrono::milliseconds(200), [this] { return !byCaller_.empty(); });
    }
  }

  testkit::RecordingSink outputSink_;
  testkit::RecordingSink logSink_;
  const std::thread::id caller_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  mutable std::condition_variable composed_;
  mutable std::set<std::int64_t> byCaller_;
  mutable bool heldOff_ = false;
};

class LineNumbers final : public DocumentEvents {
 public:
  explicit LineNumbers(GatedTarget& target) : target_(target) {}
  void started(std::int64_t) override {}
  void lineStarting(std::int64_t lineNumber) override { target_.lineNumber = lineNumber; }
  void converted(std::int64_t) override {}

 private:
  GatedTarget& target_;
};

struct Converted {
  std::string output, log, messages, failure;
  std::vector<std::string> notices;
  std::set<std::int64_t> composedByCaller;
};

// Lines of about 12 bytes, each with a code that is logged and noticed.
std::string loggedLines(int count) {
  std::string document;
  for (int line = 1; line <= count; ++line) document += "l" + std::to_string(line) + " #x #U\r\n";
  return document;
}

Converted convert(const std::string& document, const LineChunks* chunks, std::int64_t failAtLine) {
  testkit::MemoryFileSystem files;
  files.files["DOC.TXT"] = document;
  InputReader input(64);
  input.openInput(files, "DOC.TXT");
  GatedTarget target;
  target.failAtLine = failAtLine;
  LineNumbers events(target);
  ConversionState state;
  Converted run;
  try {
    if (chunks != nullptr) {
      convertLinesInChunks(state, input, target, events, *chunks);
    } else {
      convertLines(state, input, target, events);
    }
  } catch (const Failure& failure) {
    run.failure = failure.detail();
  }
  run.output = target.output;
  run.log = target.logBytes;
  run.messages = target.messages;
  run.notices = target.notices;
  run.composedByCaller = target.composedByCaller();
  return run;
}

// Which chunk the calling thread takes depends on how far the cutting
// thread has come: the runs are repeated until it has taken the one asked
// for, and every run must come out as the one-thread loop's.
void expectCallerTranslatesLine(std::int64_t line, std::int64_t failAtLine) {
  const std::string document = loggedLines(40);
  const Converted oneByOne = convert(document, nullptr, failAtLine);
  LineChunks chunks{1, 64};
  chunks.callerTranslates = true;
  bool taken = false;
  for (int attempt = 0; attempt < 50 && !taken; ++attempt) {
    const Converted chunked = convert(document, &chunks, failAtLine);
    ASSERT_EQ(chunked.output, oneByOne.output) << "attempt " << attempt;
    ASSERT_EQ(chunked.log, oneByOne.log) << "attempt " << attempt;
    ASSERT_EQ(chunked.messages, oneByOne.messages) << "attempt " << attempt;
    ASSERT_EQ(chunked.notices, oneByOne.notices) << "attempt " << attempt;
    ASSERT_EQ(chunked.failure, oneByOne.failure) << "attempt " << attempt;
    taken = chunked.composedByCaller.count(line) != 0;
  }
  EXPECT_TRUE(taken) << "the calling thread never translated line " << line;
}

TEST(ChunkPipeline, ChunksTheCallingThreadTranslatesAreJoinedInTheirTurn) {
  // Line 1 is the worker's: the calling thread takes the next chunk.
  expectCallerTranslatesLine(8, 0);
}

TEST(ChunkPipeline, ALineFailingInAChunkOfTheCallingThreadFailsTheDocumentThere) {
  const Converted oneByOne = convert(loggedLines(40), nullptr, 8);
  ASSERT_NE(oneByOne.failure.find("the line marked to fail"), std::string::npos);
  ASSERT_NE(oneByOne.output.find("l7 "), std::string::npos);
  ASSERT_EQ(oneByOne.output.find("l9 "), std::string::npos);
  expectCallerTranslatesLine(8, 8);
}

}  // namespace
}  // namespace vel2lis
