// Collects what translation writes: output bytes, log lines and notices on
// an in-memory screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/notice.hpp"
#include "memory_screen.hpp"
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

 private:
  void overflow(std::string_view bytes) override {
    flush();
    text_ += bytes;
  }
  std::string& text_;
  std::unique_ptr<char[]> buffer_;
};

struct RecordingTarget final : TranslationTarget {
  // Unbuffered by default, so that output can be read at any moment.
  explicit RecordingTarget(std::size_t bufferSize = 0) : TranslationTarget(sink_), sink_(output, bufferSize) {}

  MemoryScreen screen;
  std::string output;
  std::vector<std::string> log;
  void writeLogLine(std::string_view text) override { log.emplace_back(text); }
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    vel2lis::showNotice(screen, slot, text, onceFlag);
  }
  // Moves buffered output into output.
  void flush() { sink_.flush(); }

 private:
  RecordingSink sink_;
};

}  // namespace vel2lis::testkit
