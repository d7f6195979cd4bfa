// Collects what translation writes: output bytes, log lines and notices on
// an in-memory screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "convert/notice.hpp"
#include "memory_screen.hpp"
#include "console/cp437.hpp"
#include "translate/translate.hpp"

namespace vel2lis::testkit {

// Output kept in a string. With a buffer (of any size, small ones make
// every boundary case come up) the bytes pass through the sink's inline
// paths as they do in the output channel, and reach the string at flush.
class RecordingSink final : public TextSink {
 public:
  RecordingSink(std::string& text, std::size_t bufferSize)
      : text_(text), buffer_(bufferSize > 0 ? new char[bufferSize] : nullptr) {
    if (buffer_) useBuffer(buffer_.get(), bufferSize);
  }
  void flush() {
    text_ += pending();
    emptyBuffer();
  }
  // Without a buffer: takes up to limit bytes in all, then fails as a full disk.
  void failFrom(std::size_t limit) { limit_ = limit; }

 private:
  void overflow(std::string_view bytes) override {
    flush();
    if (text_.size() + bytes.size() > limit_) {
      text_ += bytes.substr(0, limit_ - text_.size());
      throw Failure(FailureKind::diskFull);
    }
    text_ += bytes;
  }
  std::size_t limit_ = SIZE_MAX;
  std::string& text_;
  std::unique_ptr<char[]> buffer_;
};

struct RecordingTarget final : TranslationTarget {
  // Unbuffered by default, so that output can be read at any moment.
  explicit RecordingTarget(std::size_t bufferSize = 0)
      : TranslationTarget(sink_), sink_(output, bufferSize), logSink_(logBytes, 7) {}

  MemoryScreen screen;
  std::string output;
  std::vector<std::string> log;
  // As the programs' targets may: log lines taken as bytes, each followed
  // by lineEnd, into logBytes, and notices with their glyphs encoded (each
  // checked against appendGlyphs; a wrong one is kept in wrongGlyphs).
  bool logAsBytes = false;
  bool encodedNotices = false;
  std::string logBytes;
  std::vector<std::string> wrongGlyphs;

  // With log lines as bytes, each is also shown as a message naming its
  // line, as the batch program shows them: lineNumber is the line started last.
  std::string messages;
  std::int64_t lineNumber = 0;

  void writeLogLine(std::string_view text) override {
    log.emplace_back(text);
    if (logAsBytes) composeLogMessage(messages, lineNumber, text);
  }
  bool showsLogMessages() const override { return logAsBytes; }
  void composeLogMessage(std::string& into, std::int64_t line, std::string_view logLine) const override {
    into += std::to_string(line) + ": ";
    into += logLine;
    into += '\n';
  }
  void showLogMessages(std::string_view shown) override { messages += shown; }
  TextSink* logLinesSink() override { return logAsBytes ? &logSink_ : nullptr; }
  // With no screen, as the batch program has: a notice only sets its once-flag.
  bool screenless = false;
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    if (!screenless) return vel2lis::showNotice(screen, slot, text, onceFlag);
    if (onceFlag != nullptr) *onceFlag = 1;
  }
  bool showsNotices() const override { return !screenless; }
  bool takesEncodedNotices() const override { return encodedNotices; }
  void showEncodedNotice(int slot, std::string_view text, std::string_view glyphs) override {
    std::string expected;
    appendGlyphs(expected, text);
    if (glyphs != expected) wrongGlyphs.emplace_back(text);
    screen.selectSlot(slot);
    screen.writeLine(text, glyphs);
  }
  // The log as bytes, however it came.
  std::string allLogBytes() {
    logSink_.flush();
    std::string bytes;
    for (const std::string& line : log) bytes += line + std::string(lineEnd);
    return bytes + logBytes;
  }
  // Moves buffered output into output.
  void flush() { sink_.flush(); }
  void failOutputFrom(std::size_t limit) { sink_.failFrom(limit); }

 private:
  RecordingSink sink_;
  RecordingSink logSink_;
};

}  // namespace vel2lis::testkit
