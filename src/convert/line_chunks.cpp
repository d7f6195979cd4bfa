#include "convert/line_chunks.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "convert/document_conversion.hpp"
#include "platform/cp437.hpp"
#include "platform/last_byte.hpp"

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

// A run of texts kept one after another in one string, each followed by
// the same ending, so that a chunk that is used again needs no allocation
// for them and a run of them can be written at once.
class Texts {
 public:
  explicit Texts(std::string_view ending = {}) : ending_(ending) {}
  void add(std::string_view text) {
    bytes_ += text;
    bytes_ += ending_;
    ends_.push_back(bytes_.size());
  }
  std::size_t size() const noexcept { return ends_.size(); }
  // The text alone.
  std::string_view operator[](std::size_t i) const { return withEndings(i, i + 1).substr(0, length(i)); }
  // Texts from up to to, with their endings.
  std::string_view withEndings(std::size_t from, std::size_t to) const {
    const std::size_t start = from == 0 ? 0 : ends_[from - 1];
    return std::string_view(bytes_).substr(start, (to == 0 ? 0 : ends_[to - 1]) - start);
  }
  void clear() noexcept {
    bytes_.clear();
    ends_.clear();
  }

 private:
  std::size_t length(std::size_t i) const { return ends_[i] - (i == 0 ? 0 : ends_[i - 1]) - ending_.size(); }

  std::string_view ending_;
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

struct Notice {
  int slot;
  OnceFlag flag;
  std::size_t glyphsEnd;  // where its glyphs end in the chunk's, when they are encoded
};

// The document's bytes for a chunk, in storage that grows without being
// filled first and is kept from one chunk to the next.
class RawText {
 public:
  std::size_t size() const noexcept { return size_; }
  std::string_view view() const noexcept { return {bytes_.get(), size_}; }
  char* data() noexcept { return bytes_.get(); }
  // Where count more bytes may be put; added() then takes them.
  char* roomFor(std::size_t count) {
    if (count > capacity_ - size_) {
      const std::size_t capacity = std::max(size_ + count, 2 * capacity_);
      auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
      bytes_ = std::move(bytes);
      capacity_ = capacity;
    }
    return bytes_.get() + size_;
  }
  void added(std::size_t count) noexcept { size_ += count; }
  void assign(std::string_view bytes) {
    size_ = 0;
    if (bytes.empty()) return;
    std::memcpy(roomFor(bytes.size()), bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  void cutTo(std::size_t size) noexcept { size_ = size; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A line of a chunk, and where its results end in the chunk's lists.
struct ChunkLine {
  bool assembled = false;  // the line is in the chunk's assembled lines, not in its text as it stands
  std::size_t start = 0;
  std::size_t length = 0;
  std::int32_t position = 0;
  std::int32_t endPosition = 0;  // where translation left the scan: the line's end, or the failure
  std::size_t outputEnd = 0;
  std::size_t logEnd = 0;
  std::size_t noticeEnd = 0;
  // Page breaks and the parity of style switches, from the chunk's start to the line's end.
  std::int64_t bookmarks = 0;
  std::int32_t switchParity = 0;
};

struct Chunk {
  // The document's bytes from a line start to a line end (or to the end of
  // the input), and what reading the file gave after them: nothing (their
  // end is the input's end or the next chunk's start), or a failure.
  RawText text;
  std::exception_ptr failureAtEnd;
  // The lines, read from text by the reader's own rule: most view text as
  // it stands, the others (zero bytes dropped, LF bytes taken) are put
  // together in assembled.
  InputReader reader{1};
  std::vector<ChunkLine> lines;
  std::string assembled;
  InputReader::LineEndsSeen lineEndsSeen;
  // A failure of reading after the last line, and whether it came before
  // the next line's start was announced (asking for the end of input) or
  // after (reading the line).
  std::exception_ptr readFailure;
  bool readFailedBeforeLineStart = false;

  // What translation gave, each line's results after the one before's. The
  // style switch tokens are written as if the toggle were 0 at the start;
  // switches holds the offsets of their digits, flipped once the toggle at
  // the start is known to be 1 (startToggle), when the chunks before are
  // translated.
  // The number of the first line, known once the chunks before it are cut
  // into lines: the messages of log lines name their line.
  std::uint64_t sequence = 0;
  std::int64_t firstLineNumber = 0;
  ChunkOutput output;
  Texts log{lineEnd};
  std::string messages;  // for a target that shows log lines as messages
  std::vector<std::size_t> messageEnds;  // each log line's message ends there
  std::vector<Notice> notices;
  Texts noticeTexts;
  std::string noticeGlyphs;
  std::vector<std::size_t> switches;
  std::int32_t startToggle = 0;
  std::exception_ptr failure;  // of translating the last line of lines
  bool translated = false;

  void clear() {
    text.cutTo(0);
    failureAtEnd = nullptr;
    lines.clear();
    assembled.clear();
    lineEndsSeen = {};
    readFailure = nullptr;
    output.clear();
    log.clear();
    messages.clear();
    messageEnds.clear();
    notices.clear();
    noticeTexts.clear();
    noticeGlyphs.clear();
    switches.clear();
    failure = nullptr;
    translated = false;
  }
  std::string_view line(const ChunkLine& at) const {
    return (at.assembled ? std::string_view(assembled) : text.view()).substr(at.start, at.length);
  }
  // Keeps a line read from text: where it stands, or a copy.
  ChunkLine& addLine(std::string_view line, std::int32_t position) {
    const std::string_view all = text.view();
    if (!line.empty() && line.data() >= all.data() && line.data() + line.size() <= all.data() + all.size()) {
      return lines.emplace_back(
          ChunkLine{false, static_cast<std::size_t>(line.data() - all.data()), line.size(), position});
    }
    lines.push_back(ChunkLine{true, assembled.size(), line.size(), position});
    assembled += line;
    return lines.back();
  }
};

// Takes what translation sends, for a chunk, with a state of its own.
class ChunkRecorder final : public TranslationTarget {
 public:
  ChunkRecorder(Chunk& chunk, const TranslationTarget* composer, bool encodesNotices)
      : TranslationTarget(chunk.output, true), chunk_(chunk), composer_(composer), encodesNotices_(encodesNotices) {}

  TranslationState state;
  std::int64_t lineNumber = 0;

  void writeLogLine(std::string_view text) override {
    chunk_.log.add(text);
    if (composer_ == nullptr) return;
    composer_->composeLogMessage(chunk_.messages, lineNumber, text);
    chunk_.messageEnds.push_back(chunk_.messages.size());
  }
  // Every notice is kept, shown or not: its slot is selected each time.
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    if (encodesNotices_ && onceFlag == nullptr) appendGlyphs(chunk_.noticeGlyphs, text);
    chunk_.notices.push_back({slot, flagOf(onceFlag), chunk_.noticeGlyphs.size()});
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
  const TranslationTarget* composer_;
  const bool encodesNotices_;
};

// Reads the next line of the chunk's text; false at its end or when
// reading fails (the failure is kept for the join).
bool readChunkLine(Chunk& chunk) {
  try {
    chunk.readFailedBeforeLineStart = true;
    if (chunk.reader.atEndOfInput()) return false;
    chunk.readFailedBeforeLineStart = false;
    std::string_view line;
    std::int32_t position = 0;
    chunk.reader.nextInputLine(line, position);
    chunk.addLine(line, position);
    return true;
  } catch (...) {
    chunk.readFailure = std::current_exception();
    return false;
  }
}

// Cuts the chunk's text into lines.
void cutIntoLines(Chunk& chunk, const InputReader::LineRules& rules) {
  chunk.reader.readLinesOf(chunk.text.view(), rules, chunk.failureAtEnd);
  while (readChunkLine(chunk)) {
  }
  chunk.lineEndsSeen = chunk.reader.lineEndsSeen();
}

// Translates the chunk's lines, up to the first that fails: reading the
// lines after it failed or not, nothing after it counts.
void translateLines(Chunk& chunk, const TranslationTarget* composer, bool encodesNotices) {
  ChunkRecorder recorder(chunk, composer, encodesNotices);
  TranslationState& state = recorder.state;
  for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
    ChunkLine& line = chunk.lines[i];
    state.currentLine = chunk.line(line);
    state.position = line.position;
    recorder.lineNumber = chunk.firstLineNumber + static_cast<std::int64_t>(i);
    try {
      translateLine(state, recorder);
    } catch (...) {
      chunk.failure = std::current_exception();
    }
    line.endPosition = state.position;
    line.outputEnd = chunk.output.written();
    line.logEnd = chunk.log.size();
    line.noticeEnd = chunk.notices.size();
    line.bookmarks = state.bookmarkCount;
    line.switchParity = state.styleToggle;
    if (chunk.failure) {
      chunk.lines.resize(i + 1);
      chunk.readFailure = nullptr;
      break;
    }
  }
  chunk.output.text();
}

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;

// Where a line surely starts in text that starts with one, from the bytes
// around a CR alone: after a CR that follows no LF (a CR right after a run
// of LF bytes belongs to the line) and whose next byte is known, and after
// the LF that follows it, if one does. 0 when text holds no such CR at or
// after from.
std::size_t lastSureLineStart(std::string_view text, std::size_t from) {
  for (std::size_t end = text.size(); end >= 2 && end - 2 >= from;) {
    const char* found = findLastByte(text.data() + from, end - 1 - from, kCr);
    if (found == nullptr) return 0;
    const auto cr = static_cast<std::size_t>(found - text.data());
    if (cr == 0 || text[cr - 1] != kLf) return cr + 1 + (text[cr + 1] == kLf ? 1 : 0);
    end = cr + 1;
  }
  return 0;
}

// Zero bytes are dropped from lines, and a run of them acts as one does
// (it keeps a CR from a LF beside it): the same text with each run cut to
// one zero byte reads as the same lines.
void cutZeroRuns(RawText& text) {
  char* bytes = text.data();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[i] == 0 && kept > 0 && bytes[kept - 1] == 0) continue;
    bytes[kept++] = bytes[i];
  }
  text.cutTo(kept);
}

// The start of the last line that surely ends inside text, found by reading
// text's lines; 0 when none does. Throws what reading throws (a line too long).
std::size_t lastLineStartByReading(InputReader& reader, std::string_view text, const InputReader::LineRules& rules) {
  reader.readLinesOf(text, rules);
  std::size_t start = 0;
  std::string_view line;
  std::int32_t position = 0;
  while (!reader.atEndOfInput()) {
    reader.nextInputLine(line, position);
    if (reader.textTaken() < text.size()) start = reader.textTaken();
  }
  return start;
}

// Reads the document into chunks that end at line ends.
class ChunkReader {
 public:
  ChunkReader(InputReader& input, const LineChunks& chunks)
      : input_(input),
        rules_(input.lineRules()),
        chunkBytes_(std::max<std::size_t>(chunks.chunkBytes, 1)),
        readingFrom_(std::max(chunks.readingFrom, chunkBytes_)) {}

  const InputReader::LineRules& rules() const noexcept { return rules_; }

  // Fills chunk's text with the bytes carried over and as much more of the
  // document as makes chunkBytes, then cuts it after the last line that
  // surely ends in it; what follows is carried to the next chunk. False
  // when the input has nothing more to give (its end, or a failure).
  bool fill(Chunk& chunk) {
    RawText& text = chunk.text;
    text.assign(carried_.view());
    carried_.cutTo(0);
    std::size_t wanted = chunkBytes_;
    std::size_t searchedTo = 0;
    std::size_t readFrom = readingFrom_;
    for (;;) {
      if (text.size() >= wanted) {
        // A cut near the start would carry nearly all the text over to the
        // next chunk, again and again: the chunk takes at least half its size.
        const std::size_t from = std::max(searchedTo > 0 ? searchedTo - 1 : 0, chunkBytes_ / 2);
        std::size_t cut = lastSureLineStart(text.view(), from);
        searchedTo = text.size();
        if (cut == 0 && text.size() >= readFrom) {
          cut = cutByReading(chunk);
          if (cut == text.size()) return false;  // a line too long: the input ends with it
          searchedTo = text.size();
          readFrom = std::max(readFrom, 2 * text.size());
        }
        if (cut > 0) {
          carried_.assign(text.view().substr(cut));
          text.cutTo(cut);
          return true;
        }
        wanted = text.size() + std::max<std::size_t>(chunkBytes_ / 4, 1);
      }
      if (!readMore(chunk, wanted - text.size())) return false;
    }
  }

 private:
  bool readMore(Chunk& chunk, std::size_t count) {
    try {
      const std::size_t got = input_.takeText(chunk.text.roomFor(count), count);
      chunk.text.added(got);
      return got > 0;
    } catch (...) {
      chunk.failureAtEnd = std::current_exception();
      return false;
    }
  }

  // Where no CR tells a line end (lines of LF bytes, empty lines, zero
  // bytes), the lines are read to find one; the text's size when a line is
  // too long.
  std::size_t cutByReading(Chunk& chunk) {
    cutZeroRuns(chunk.text);
    try {
      return lastLineStartByReading(chunk.reader, chunk.text.view(), rules_);
    } catch (const Failure&) {
      return chunk.text.size();
    }
  }

  InputReader& input_;
  const InputReader::LineRules rules_;
  const std::size_t chunkBytes_;
  const std::size_t readingFrom_;
  RawText carried_;
};

// Threads that read the document into chunks, one at a time and in
// order, and translate them, any number at once; the calling thread takes
// the translated chunks in document order and gives them back when joined.
class ChunkPipeline {
 public:
  // composer: the target, when it shows log lines as messages that the
  // threads may put together.
  ChunkPipeline(InputReader& input, const LineChunks& chunks, const TranslationTarget& target,
                std::int64_t firstLineNumber, std::int32_t styleToggle)
      : reader_(input, chunks),
        composer_(target.showsLogMessages() ? &target : nullptr),
        encodesNotices_(target.takesEncodedNotices()),
        nextLineNumber_(firstLineNumber),
        nextToggle_(styleToggle) {
    // One chunk for each worker (reading or translating it) and one being
    // joined: more would hold memory and gain nothing.
    for (unsigned i = 0; i < chunks.workers + 1; ++i) {
      pool_.push_back(std::make_unique<Chunk>());
      free_.push_back(pool_.back().get());
    }
    // The signal handlers only note a break for the calling thread to see,
    // so it does not matter which thread they run on.
    for (unsigned i = 0; i < chunks.workers; ++i) {
      try {
        threads_.emplace_back(&ChunkPipeline::work, this);
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: then the caller reads and translates
      }
    }
  }
  ~ChunkPipeline() {
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
    }
    joinable_.notify_all();
    readable_.notify_all();
    ordered_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // The next chunk in document order, translated; null after the last.
  Chunk* next() {
    std::unique_lock lock(mutex_);
    if (threads_.empty() && inOrder_.empty() && !exhausted_) {
      readAndTranslate(lock);
    }
    joinable_.wait(lock, [this] { return inOrder_.empty() ? exhausted_ && !reading_ : inOrder_.front()->translated; });
    if (inOrder_.empty()) return nullptr;
    Chunk* chunk = inOrder_.front();
    inOrder_.pop_front();
    return chunk;
  }
  void giveBack(Chunk& chunk) {
    {
      std::unique_lock lock(mutex_);
      free_.push_back(&chunk);
    }
    readable_.notify_one();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      readable_.wait(lock, [this] { return stopping_ || (!exhausted_ && !reading_ && !free_.empty()); });
      if (stopping_ || !readAndTranslate(lock)) return;
    }
  }

  // Reads the next chunk, cuts it into lines and translates it, the lock
  // held only between the steps. False when the pipeline stops first.
  bool readAndTranslate(std::unique_lock<std::mutex>& lock) {
    Chunk& chunk = takeAndRead(lock);
    lock.unlock();
    cutIntoLines(chunk, reader_.rules());
    lock.lock();
    if (!numberLines(chunk, lock)) return false;
    lock.unlock();
    translateLines(chunk, composer_, encodesNotices_);
    lock.lock();
    if (!settleStyleSwitches(chunk, lock)) return false;
    chunk.translated = true;
    joinable_.notify_one();
    return true;
  }

  // Chunks learn the style toggle at their start in document order, each
  // once the one before it is translated, and flip their switch tokens'
  // digits when it is 1. False when the pipeline stops first.
  bool settleStyleSwitches(Chunk& chunk, std::unique_lock<std::mutex>& lock) {
    ordered_.wait(lock, [&] { return stopping_ || toggled_ == chunk.sequence; });
    if (toggled_ != chunk.sequence) return false;
    chunk.startToggle = nextToggle_;
    if (!chunk.lines.empty()) nextToggle_ ^= chunk.lines.back().switchParity;
    ++toggled_;
    ordered_.notify_all();
    if (chunk.startToggle == 0) return true;
    lock.unlock();
    std::string& output = chunk.output.text();
    for (const std::size_t digit : chunk.switches) output[digit] ^= 1;  // '0' and '1'
    lock.lock();
    return true;
  }

  // Chunks learn their first line number in document order, each once the
  // one before it is cut into lines. False when the pipeline stops first.
  bool numberLines(Chunk& chunk, std::unique_lock<std::mutex>& lock) {
    ordered_.wait(lock, [&] { return stopping_ || numbered_ == chunk.sequence; });
    if (numbered_ != chunk.sequence) return false;
    chunk.firstLineNumber = nextLineNumber_;
    nextLineNumber_ += static_cast<std::int64_t>(chunk.lines.size());
    ++numbered_;
    ordered_.notify_all();
    return true;
  }

  // Reads the next chunk into a free one, with the lock let go meanwhile:
  // only one thread reads at a time, so the chunks queue in document order.
  Chunk& takeAndRead(std::unique_lock<std::mutex>& lock) {
    Chunk& chunk = *free_.back();
    free_.pop_back();
    reading_ = true;
    lock.unlock();
    chunk.clear();
    bool more = false;
    try {
      more = reader_.fill(chunk);
    } catch (...) {  // out of memory: the chunk's text ends with that failure
      chunk.failureAtEnd = std::current_exception();
    }
    lock.lock();
    chunk.sequence = read_++;
    inOrder_.push_back(&chunk);
    exhausted_ = !more;
    reading_ = false;
    joinable_.notify_one();
    readable_.notify_one();
    return chunk;
  }

  ChunkReader reader_;
  const TranslationTarget* const composer_;
  const bool encodesNotices_;
  std::vector<std::unique_ptr<Chunk>> pool_;
  std::mutex mutex_;
  std::condition_variable joinable_;  // the calling thread waits for the oldest chunk
  std::condition_variable readable_;  // a worker waits to read the next chunk
  std::condition_variable ordered_;  // workers wait for the chunks before theirs
  std::vector<Chunk*> free_;
  std::deque<Chunk*> inOrder_;
  std::uint64_t read_ = 0;  // chunks read
  std::uint64_t numbered_ = 0;  // chunks that know their first line number
  std::int64_t nextLineNumber_;
  std::uint64_t toggled_ = 0;  // chunks that know the style toggle at their start
  std::int32_t nextToggle_;
  bool reading_ = false;  // a thread is reading the next chunk
  bool exhausted_ = false;  // the input has nothing more to give
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Hands the results of translated chunks to the channels in document order.
class Joiner {
 public:
  Joiner(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
         std::int64_t firstLineNumber)
      : state_(state),
        input_(input),
        target_(target),
        events_(events),
        lineNumber_(firstLineNumber),
        lastLine_(state.currentLine) {
    state_.currentLine = lastLine_;  // the reader's storage is read over
  }
  // The state must not keep a view of the chunks' storage: the last line
  // is the input's, as when the lines are read one after the other.
  ~Joiner() {
    state_.currentLine = input_.keepAsLine(lastLine_);
    input_.addLineEndsSeen(lineEndsSeen_);
  }
  Joiner(const Joiner&) = delete;
  Joiner& operator=(const Joiner&) = delete;

  // Whatever stops the join, the state's current line is kept as the
  // one-thread loop would keep it, beyond the chunk's storage.
  void join(Chunk& chunk) {
    try {
      joinLines(chunk);
    } catch (...) {
      lastLine_ = std::string(state_.currentLine);
      state_.currentLine = lastLine_;
      throw;
    }
  }

 private:
  void joinLines(Chunk& chunk) {
    lineEndsSeen_.add(chunk.lineEndsSeen);
    const std::string_view output = chunk.output.text();
    // Output and messages go out in runs of lines; a line with log lines or
    // notices has its output written before them, as it was translated
    // first. Whatever stops the join writes first what the lines before it gave.
    std::size_t outputFrom = 0;
    std::size_t linesOutputEnd = 0;  // of the lines joined so far
    std::size_t messagesFrom = 0;
    std::size_t linesMessagesEnd = 0;
    auto writeOutputTo = [&](std::size_t end) {
      target_.writeOutput(output.substr(outputFrom, end - outputFrom));
      outputFrom = end;
    };
    auto writeRuns = [&] {
      writeOutputTo(linesOutputEnd);
      if (linesMessagesEnd > messagesFrom) {
        target_.showLogMessages(std::string_view(chunk.messages).substr(messagesFrom, linesMessagesEnd - messagesFrom));
        messagesFrom = linesMessagesEnd;
      }
    };
    const std::int64_t bookmarks = state_.bookmarkCount;
    const std::int32_t toggle = state_.styleToggle;
    std::size_t logFrom = 0;
    std::size_t noticeFrom = 0;
    for (const ChunkLine& line : chunk.lines) {
      try {
        events_.lineStarting(lineNumber_++);
      } catch (...) {
        writeRuns();
        throw;
      }
      state_.currentLine = chunk.line(line);
      if (line.logEnd > logFrom || line.noticeEnd > noticeFrom) {
        writeOutputTo(line.outputEnd);
        writeLogLines(chunk, logFrom, line.logEnd);
        if (!chunk.messageEnds.empty() && line.logEnd > logFrom) linesMessagesEnd = chunk.messageEnds[line.logEnd - 1];
        logFrom = line.logEnd;
        for (; noticeFrom < line.noticeEnd; ++noticeFrom) showNotice(chunk, noticeFrom);
      }
      linesOutputEnd = line.outputEnd;
      state_.position = line.endPosition;
      state_.bookmarkCount = bookmarks + line.bookmarks;
      state_.styleToggle = toggle ^ line.switchParity;
    }
    writeRuns();
    if (chunk.failure) std::rethrow_exception(chunk.failure);
    if (chunk.readFailure) {
      if (!chunk.readFailedBeforeLineStart) {
        events_.lineStarting(lineNumber_);
        state_.position = 0;  // as reading a line sets it before it fails
      }
      std::rethrow_exception(chunk.readFailure);
    }
    carryLastLine(chunk);
  }

  void showNotice(const Chunk& chunk, std::size_t i) {
    const Notice& notice = chunk.notices[i];
    const std::size_t glyphsStart = i == 0 ? 0 : chunk.notices[i - 1].glyphsEnd;
    if (notice.glyphsEnd > glyphsStart) {
      const std::string_view glyphs =
          std::string_view(chunk.noticeGlyphs).substr(glyphsStart, notice.glyphsEnd - glyphsStart);
      return target_.showEncodedNotice(notice.slot, chunk.noticeTexts[i], glyphs);
    }
    target_.showNotice(notice.slot, chunk.noticeTexts[i], flag(notice.flag));
  }

  void writeLogLines(const Chunk& chunk, std::size_t from, std::size_t to) {
    if (from == to) return;
    if (TextSink* sink = target_.logLinesSink()) return sink->write(chunk.log.withEndings(from, to));
    for (std::size_t i = from; i < to; ++i) target_.writeLogLine(chunk.log[i]);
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
  InputReader& input_;
  TranslationTarget& target_;
  DocumentEvents& events_;
  std::int64_t lineNumber_;
  std::string lastLine_;
  InputReader::LineEndsSeen lineEndsSeen_;
};

}  // namespace

void convertLinesInChunks(ConversionState& state, InputReader& input, TranslationTarget& target, DocumentEvents& events,
                          const LineChunks& chunks, std::int64_t firstLineNumber) {
  // The joiner outlives the pipeline: the line ends it met reach the
  // input only once no thread reads it any more.
  Joiner joiner(state, input, target, events, firstLineNumber);
  ChunkPipeline pipeline(input, chunks, target, firstLineNumber, state.styleToggle);
  while (Chunk* chunk = pipeline.next()) {
    joiner.join(*chunk);
    pipeline.giveBack(*chunk);
  }
}

}  // namespace vel2lis
