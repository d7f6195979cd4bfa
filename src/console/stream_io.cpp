#include "console/stream_io.hpp"

#include "console/cp437.hpp"

namespace vel2lis {

void ChannelConsole::drawGlyphs(std::string_view bytes) {
  appendGlyphs(pending_, bytes);
  if (pending_.size() >= 64 * 1024) flush();
}

void ChannelConsole::drawEncodedGlyphs(std::string_view, std::string_view glyphs) {
  pending_ += glyphs;
  if (pending_.size() >= 64 * 1024) flush();
}

void ChannelConsole::writePending() noexcept {
  channel_.write(pending_);
  pending_.clear();
}

void ChannelConsole::flushIfDue() {
  if (pending_.empty() || std::chrono::steady_clock::now() - lastWritten_ < kFrameTime) return;
  flush();
}

void ChannelConsole::flush() {
  const int error = channel_.write(pending_);
  pending_.clear();
  lastWritten_ = std::chrono::steady_clock::now();
  if (error != 0) channel_.failWrite(error);
}

void ChannelConsole::reportFatal(std::string_view report) noexcept { writeErrorLine(report); }

int ChannelKeyboard::nextByte() {
  while (begin_ == end_) {
    if (ended_) return -1;
    const std::size_t got = channel_.read(buffer_, sizeof buffer_);
    if (got == 0) {
      ended_ = true;
      return -1;
    }
    begin_ = 0;
    end_ = got;
  }
  return static_cast<unsigned char>(buffer_[begin_++]);
}

}  // namespace vel2lis
