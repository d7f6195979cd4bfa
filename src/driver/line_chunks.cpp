#include "driver/line_chunks.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/document_conversion.hpp"

namespace vel2lis {

namespace {

// Output of a chunk, gathered in a string through a buffer.
class ChunkOutput final : public TextSink {
 public:
  ChunkOutput() { useBuffer(buffer_, sizeof buffer_); }
  ChunkOutput(const ChunkOutput&) = delete;
  ChunkOutput& operator=(const ChunkOutput&) = delete;

  std::size_t written() const noexcept { return text_.size() + pending().size(); }
  std::string& text() {
    text_ += pending();
    emptyBuffer();
    return text_;
  }
  void clear() noexcept {
    text_.clear();
    emptyBuffer();
  }

 private:
  void overflow(std::string_view bytes) override {
    text_ += pending();
    emptyBuffer();
    text_ += bytes;
  }

  char buffer_[16 * 1024];
  std::string text_;
};

enum class OnceFlag : std::uint8_t { none, bookmark, hyperlink, layout };

// A run of texts kept one after another in one string, so that a chunk
// that is used again needs no allocation for them.
class Texts {
 public:
  void add(std::string_view text) {
    bytes_ += text;
    ends_.push_back(bytes_.size());
  }
  std::size_t size() const noexcept { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(start, ends_[i] - start);
  }
  void clear() noexcept {
    bytes_.clear();
    ends_.clear();
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

struct Notice {
  int slot;
  OnceFlag flag;
};

// A line of a chunk, and where its results end in the chunk's lists.
struct ChunkLine {
  std::size_t start = 0;
  std::size_t length = 0;
  std::int32_t position = 0;
  std::size_t outputEnd = 0;
  std::size_t logEnd = 0;
  std::size_t noticeEnd = 0;
  // Page breaks and the parity of style switches, from the chunk's start to the line's end.
  std::int64_t bookmarks = 0;
  std::int32_t switchParity = 0;
};

struct Chunk {
  std::string text;  // the lines' bytes, one after another
  std::vector<ChunkLine> lines;
  // A failure of reading after the last line, and whether it came before
  // the next line's start was announced (asking for the end of input) or
  // after (reading the line).
  std::exception_ptr readFailure;
  bool readFailedBeforeLineStart = false;

  // What translation gave, each line's results after the one before's. The
  // style switch tokens are written as if the toggle were 0 at the start;
  // switches holds the offsets of their digits, to be flipped when it is 1.
  ChunkOutput output;
  Texts log;
  std::vector<Notice> notices;
  Texts noticeTexts;
  std::vector<std::size_t> switches;
  std::exception_ptr failure;  // of translating the last line of lines
  bool translated = false;

  void clear() {
    text.clear();
    lines.clear();
    readFailure = nullptr;
    output.clear();
    log.clear();
    notices.clear();
    noticeTexts.clear();
    switches.clear();
    failure = nullptr;
    translated = false;
  }
  std::string_view line(const ChunkLine& at) const { return std::string_view(text).substr(at.start, at.length); }
};

// Takes what translation sends, for a chunk, with a state of its own.
class ChunkRecorder final : public TranslationTarget {
 public:
  explicit ChunkRecorder(Chunk& chunk) : TranslationTarget(chunk.output, true), chunk_(chunk) {}

  TranslationState state;

  void writeLogLine(std::string_view text) override { chunk_.log.add(text); }
  // Every notice is kept, shown or not: its slot is selected each time.
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    chunk_.notices.push_back({slot, flagOf(onceFlag)});
    chunk_.noticeTexts.add(text);
  }
  void writeStyleSwitch(std::string_view token) override {
    chunk_.switches.push_back(chunk_.output.written() + token.size() - 1);
    writeOutput(token);
  }

 private:
  OnceFlag flagOf(const std::int32_t* onceFlag) const {
    if (onceFlag == &state.bookmarkNoticeShown) return OnceFlag::bookmark;
    if (onceFlag == &state.hyperlinkNoticeShown) return OnceFlag::hyperlink;
    if (onceFlag == &state.layoutNoticeShown) return OnceFlag::layout;
    return OnceFlag::none;
  }

  Chunk& chunk_;
};

void translateChunk(Chunk& chunk) {
  ChunkRecorder recorder(chunk);
  TranslationState& state = recorder.state;
  for (ChunkLine& line : chunk.lines) {
    state.currentLine = chunk.line(line);
    state.position = line.position;
    try {
      translateLine(state, recorder);
    } catch (...) {
      chunk.failure = std::current_exception();
    }
    line.outputEnd = chunk.output.written();
    line.logEnd = chunk.log.size();
    line.noticeEnd = chunk.notices.size();
    line.bookmarks = state.bookmarkCount;
    line.switchParity = state.styleToggle;
    if (chunk.failure) {
      chunk.lines.resize(static_cast<std::size_t>(&line - chunk.lines.data()) + 1);
      break;
    }
  }
  chunk.output.text();
}

// Reads lines into chunk until it holds chunkBytes; false when the input
// has nothing more to give (its end, or a failure).
bool readChunk(Chunk& chunk, InputReader& input, std::size_t chunkBytes) {
  try {
    while (chunk.text.size() < chunkBytes) {
      chunk.readFailedBeforeLineStart = true;
      if (input.atEndOfInput()) return false;
      chunk.readFailedBeforeLineStart = false;
      std::string_view line;
      std::int32_t position = 0;
      input.nextInputLine(line, position);
      chunk.lines.push_back({chunk.text.size(), line.size(), position});
      chunk.text += line;
    }
    return true;
  } catch (...) {
    chunk.readFailure = std::current_exception();
    return false;
  }
}

// Worker threads that translate the chunks handed to them, in any order.
class Translators {
 public:
  explicit Translators(unsigned count) {
    // The signal handlers only note a break for the calling thread to see,
    // so it does not matter which thread they run on.
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back(&Translators::work, this);
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: then the caller translates
      }
    }
  }
  ~Translators() {
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Translators(const Translators&) = delete;
  Translators& operator=(const Translators&) = delete;

  void hand(Chunk& chunk) {
    if (threads_.empty()) {
      translateChunk(chunk);
      chunk.translated = true;
      return;
    }
    {
      std::unique_lock lock(mutex_);
      waiting_.push_back(&chunk);
    }
    changed_.notify_all();
  }
  void waitFor(const Chunk& chunk) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return chunk.translated; });
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      Chunk& chunk = *waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      translateChunk(chunk);
      lock.lock();
      chunk.translated = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk*> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Hands the results of translated chunks to the channels in document order.
class Joiner {
 public:
  Joiner(ConversionState& state, TranslationTarget& target, DocumentEvents& events, std::int64_t firstLineNumber)
      : state_(state), target_(target), events_(events), lineNumber_(firstLineNumber), lastLine_(state.currentLine) {
    state_.currentLine = lastLine_;  // the reader's storage is read over
  }
  // The state must not keep a view of the chunks' storage.
  ~Joiner() { state_.currentLine = {}; }
  Joiner(const Joiner&) = delete;
  Joiner& operator=(const Joiner&) = delete;

  void join(Chunk& chunk) {
    if (state_.styleToggle != 0) {
      std::string& output = chunk.output.text();
      for (const std::size_t digit : chunk.switches) output[digit] ^= 1;  // '0' and '1'
    }
    const std::int64_t bookmarks = state_.bookmarkCount;
    const std::int32_t toggle = state_.styleToggle;
    Ends from;
    for (const ChunkLine& line : chunk.lines) {
      events_.lineStarting(lineNumber_++);
      state_.currentLine = chunk.line(line);
      state_.position = line.position;
      from = writeLine(chunk, line, from);
      state_.bookmarkCount = bookmarks + line.bookmarks;
      state_.styleToggle = toggle ^ line.switchParity;
    }
    if (chunk.failure) std::rethrow_exception(chunk.failure);
    if (chunk.readFailure) {
      if (!chunk.readFailedBeforeLineStart) events_.lineStarting(lineNumber_);
      std::rethrow_exception(chunk.readFailure);
    }
    carryLastLine(chunk);
  }

 private:
  struct Ends {
    std::size_t output = 0;
    std::size_t log = 0;
    std::size_t notice = 0;
  };

  Ends writeLine(Chunk& chunk, const ChunkLine& line, Ends from) {
    target_.writeOutput(std::string_view(chunk.output.text()).substr(from.output, line.outputEnd - from.output));
    for (std::size_t i = from.log; i < line.logEnd; ++i) target_.writeLogLine(chunk.log[i]);
    for (std::size_t i = from.notice; i < line.noticeEnd; ++i) {
      const Notice& notice = chunk.notices[i];
      target_.showNotice(notice.slot, chunk.noticeTexts[i], flag(notice.flag));
    }
    return {line.outputEnd, line.logEnd, line.noticeEnd};
  }

  std::int32_t* flag(OnceFlag which) {
    switch (which) {
      case OnceFlag::bookmark: return &state_.bookmarkNoticeShown;
      case OnceFlag::hyperlink: return &state_.hyperlinkNoticeShown;
      case OnceFlag::layout: return &state_.layoutNoticeShown;
      case OnceFlag::none: break;
    }
    return nullptr;
  }

  // The next line's start is announced with the line before it as the
  // current line, as in the one-thread loop; the chunk may be reused by then.
  void carryLastLine(const Chunk& chunk) {
    if (chunk.lines.empty()) return;
    lastLine_ = chunk.line(chunk.lines.back());
    state_.currentLine = lastLine_;
  }

  ConversionState& state_;
  TranslationTarget& target_;
  DocumentEvents& events_;
  std::int64_t lineNumber_;
  std::string lastLine_;
};

}  // namespace

void convertLinesInChunks(ConversionState& state, InputReader& input, TranslationTarget& target,
                          DocumentEvents& events, const LineChunks& chunks, std::int64_t firstLineNumber) {
  Joiner joiner(state, target, events, firstLineNumber);
  // One chunk more than there are workers, so that one is read while the
  // others are translated, and the oldest is joined while the rest go on.
  std::vector<std::unique_ptr<Chunk>> pool;
  std::vector<Chunk*> free;
  for (unsigned i = 0; i < chunks.workers + 1; ++i) {
    pool.push_back(std::make_unique<Chunk>());
    free.push_back(pool.back().get());
  }
  std::deque<Chunk*> inOrder;
  Translators translators(chunks.workers);
  bool more = true;  // the input may have more lines
  for (;;) {
    while (more && !free.empty()) {
      Chunk& chunk = *free.back();
      free.pop_back();
      chunk.clear();
      more = readChunk(chunk, input, chunks.chunkBytes);
      translators.hand(chunk);
      inOrder.push_back(&chunk);
    }
    if (inOrder.empty()) return;
    Chunk& oldest = *inOrder.front();
    translators.waitFor(oldest);
    joiner.join(oldest);
    inOrder.pop_front();
    free.push_back(&oldest);
  }
}

}  // namespace vel2lis
