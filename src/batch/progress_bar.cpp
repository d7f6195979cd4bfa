#include "batch/progress_bar.hpp"

#include <algorithm>

#include "platform/stream_io.hpp"
#include "platform/posix/descriptor_io.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kClearLine = "\r\x1b[K";
constexpr std::string_view kBarLabel = "vel2lis-batch [";
constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kMessageBuffer = 64 * 1024;

}  // namespace

MessageTerminal::MessageTerminal(int descriptor, bool drawBar) : fd_(descriptor), drawBar_(drawBar) {}

void MessageTerminal::message(std::string_view text) {
  std::lock_guard lock(mutex_);
  clearBarLocked();
  messages_ += text;
  if (messages_.size() >= kMessageBuffer) writeMessagesLocked();
}

void MessageTerminal::flush() {
  std::lock_guard lock(mutex_);
  writeMessagesLocked();
}

void MessageTerminal::writeMessagesLocked() {
  if (messages_.empty()) return;
  if (const int error = writeAll(fd_, messages_)) writeError_ = error;
  messages_.clear();
}

std::string MessageTerminal::barText(std::size_t done, std::size_t total, std::int64_t bytesRead, std::size_t width) {
  const std::string counts = "] " + std::to_string(done) + "/" + std::to_string(total) + " files, " +
                             std::to_string(bytesRead / 1'000'000) + " MB read";
  // One column stays free, so that the cursor never wraps onto a new line.
  const std::size_t room =
      width > kBarLabel.size() + counts.size() + 1 ? width - kBarLabel.size() - counts.size() - 1 : 0;
  const std::size_t bar = std::min(kWidestBar, room);
  if (bar < 5) {
    std::string shortText = std::to_string(done) + "/" + std::to_string(total);
    return shortText.size() < width ? shortText : std::string();
  }
  const std::size_t filled = total == 0 ? bar : done * bar / total;
  return std::string(kBarLabel) + std::string(filled, '#') + std::string(bar - filled, '.') + counts;
}

void MessageTerminal::progress(std::size_t done, std::size_t total, std::int64_t bytesRead, bool force) {
  if (!drawBar_) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (!force && (now - start_ < std::chrono::milliseconds(500) || now - lastDrawn_ < std::chrono::milliseconds(100))) {
    return;
  }
  lastDrawn_ = now;
  writeMessagesLocked();
  std::string line(kClearLine);
  line += barText(done, total, bytesRead, terminalWidth());
  writeAll(fd_, line);
  shown_ = true;
}

void MessageTerminal::clearBar() {
  std::lock_guard lock(mutex_);
  clearBarLocked();
  writeMessagesLocked();
}

void MessageTerminal::clearBarLocked() {
  if (shown_) writeAll(fd_, kClearLine);
  shown_ = false;
}

std::size_t MessageTerminal::terminalWidth() const {
  const std::size_t columns = terminalColumns(fd_);
  return columns > 0 ? columns : 80;
}

}  // namespace vel2lis
