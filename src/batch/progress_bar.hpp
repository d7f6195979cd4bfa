// The progress bar of a long run, on standard error when it is a terminal,
// and the messages that share the terminal with it: a message clears the
// bar first, so the two never mix on one line. Messages gather in a buffer
// written when it fills, before the bar is drawn, and at every flush (the
// program flushes ten times a second), so a document of many messages costs
// few writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace vel2lis {

class MessageTerminal {
 public:
  // drawBar: whether a bar may be drawn at all (standard error is a
  // terminal, and standard input is not being read from it).
  MessageTerminal(int descriptor, bool drawBar);

  void message(std::string_view text);
  // Writes the messages gathered so far.
  void flush();
  // The bytes of all the run's inputs; 0 (the start) when some cannot be
  // told (standard input), and the share done is counted in documents.
  void expectInputBytes(std::int64_t total) noexcept { inputBytes_ = total; }
  bool drawsBar() const noexcept { return drawBar_; }
  // Draws the bar after half a second of running, at most ten times a second.
  void progress(std::size_t done, std::size_t total, std::int64_t bytesRead, bool force = false);
  void clearBar();
  // Whether every message reached the descriptor.
  bool allWritten() const noexcept { return writeError_ == 0; }

  // Where a run stands.
  struct Standing {
    std::size_t done = 0, total = 0;  // documents
    std::int64_t bytesRead = 0;
    std::int64_t bytesTotal = 0;  // 0 when not known
    double seconds = 0;  // since the run started
  };
  // The bar's text, fitted to width columns: the share done, the documents,
  // the bytes, the rate and the time left, the least needed going first
  // when the width is short; the share and the bytes last of all.
  static std::string barText(const Standing& standing, std::size_t width);

 private:
  void clearBarLocked();
  void writeMessagesLocked();
  void writeLocked(std::string_view text);
  std::size_t terminalWidth() const;

  const int fd_;
  const bool drawBar_;
  std::mutex mutex_;
  bool shown_ = false;
  std::string messages_;
  int writeError_ = 0;
  std::int64_t inputBytes_ = 0;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace vel2lis
