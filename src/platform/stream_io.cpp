/*
 * Gathers screen text in pending_ and writes it out in batches, and hands out keyboard input byte
 * by byte from a buffer. Drawing flushes by size, flushIfDue by elapsed time. Failures surface
 * through flush, while the noexcept writers drop them.
 */
#include "platform/stream_io.hpp"

#include <cerrno>
#include <new>

#include "base/failure.hpp"
#include "platform/cp437.hpp"
#include "platform/posix/signals.hpp"
#include "platform/posix/descriptor_io.hpp"
#include "platform/posix/posix_errors.hpp"
#include "platform/system.hpp"

namespace vel2lis {

void DescriptorConsole::drawGlyphs(std::string_view bytes) {
  appendGlyphs(pending_, bytes);
  if (pending_.size() >= 64 * 1024) flush();
}

void DescriptorConsole::drawEncodedGlyphs(std::string_view, std::string_view glyphs) {
  pending_ += glyphs;
  if (pending_.size() >= 64 * 1024) flush();
}

void DescriptorConsole::writePending() noexcept {
  writeAll(fd_, pending_);
  pending_.clear();
}

void DescriptorConsole::flushIfDue() {
  // With 50 ms as the limit, text is kept 30 ms after the last write and sent at 60 ms.
  if (pending_.empty() || std::chrono::steady_clock::now() - lastWritten_ < kFrameTime) return;
  flush();
}

void DescriptorConsole::flush() {
  const int error = writeAll(fd_, pending_);
  // Cleared even after a failed write, so the same text is not sent again by a later flush.
  pending_.clear();
  lastWritten_ = std::chrono::steady_clock::now();
  if (error == 0) return;
  // A hang-up or a reader gone from the pipe makes the screen fail after the
  // signal that says so: the program ends as that break asks, files kept.
  if (const int signal = pendingBreakSignal()) throw BreakRequest(signal);
  throw ScreenFailure(transferFailure(error));
}

void DescriptorConsole::writeErrorLine(std::string_view line) noexcept {
  try {
    std::string whole(line);
    whole += '\n';
    writeAll(kStandardError, whole);
  } catch (const std::bad_alloc&) {
    writeAll(kStandardError, line);
    writeAll(kStandardError, "\n");
  }
}

void DescriptorConsole::reportFatal(std::string_view report) noexcept { writeErrorLine(report); }

int DescriptorKeyboard::nextByte() {
  while (begin_ == end_) {
    if (ended_) return -1;
    waitUntilReadable(fd_, -1);
    const auto got = readRetrying(fd_, buffer_, sizeof buffer_);
    if (got <= 0) {
      // The end is remembered: after end of input or a failed read, every later call returns -1
      // without reading.
      ended_ = true;
      return -1;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  // The cast keeps byte 0xFF as 255, distinct from the -1 that means the end.
  return static_cast<unsigned char>(buffer_[begin_++]);
}

}  // namespace vel2lis
