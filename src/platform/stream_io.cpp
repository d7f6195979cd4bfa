#include "platform/stream_io.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/failure.hpp"
#include "platform/signals.hpp"

namespace vel2lis {

bool writeFully(int descriptor, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

void DescriptorConsole::drawGlyphs(std::string_view bytes) {
  appendGlyphs(pending_, bytes);
  if (pending_.size() >= 64 * 1024) flush();
}

void DescriptorConsole::writePending() noexcept {
  writeFully(fd_, pending_);
  pending_.clear();
}

void DescriptorConsole::flush() {
  const bool written = writeFully(fd_, pending_);
  pending_.clear();
  if (!written) throw Failure(FailureKind::deviceError);
}

void DescriptorConsole::reportFatal(std::string_view report) noexcept {
  std::string line(report);
  line += '\n';
  writeFully(STDERR_FILENO, line);
}

void TranscriptConsole::clearScreen() {
  if (column() > 0) breakLine();
  homeCursor();
}

int DescriptorKeyboard::nextByte() {
  while (begin_ == end_) {
    if (ended_) return -1;
    waitUntilReadable(fd_, -1);
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended_ = true;
      return -1;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  return static_cast<unsigned char>(buffer_[begin_++]);
}

}  // namespace vel2lis
