/*
 * Puts messages and a redrawn progress line on one descriptor, under one mutex. A message erases
 * the bar and is gathered or written; progress writes the gathered text out before it draws, so
 * text waits in the buffer only while no bar is shown. Methods ending in Locked expect the caller
 * to hold mutex_. The bar's text is built from a Standing and a width alone. Nothing writes the
 * buffer at destruction, so a run has to end with flush or clearBar.
 */
#include "batch/progress_bar.hpp"

#include <algorithm>
#include <initializer_list>

#include "console/stream_io.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

// Back to the first column, then the terminal sequence that erases to the end of the line.
constexpr std::string_view kClearLine = "\r\x1b[K";
constexpr std::string_view kBarLabel = "vel2lis-batch [";
constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kMessageBuffer = 64 * 1024;

}  // namespace

MessageTerminal::MessageTerminal(int descriptor, bool drawBar) : fd_(descriptor), drawBar_(drawBar) {}

void MessageTerminal::message(std::string_view text) {
  std::lock_guard lock(mutex_);
  clearBarLocked();
  // A run as large as the buffer goes out as it is, not copied first.
  if (text.size() >= kMessageBuffer) {
    // What was gathered earlier goes out first, to keep the order.
    writeMessagesLocked();
    writeLocked(text);
    return;
  }
  messages_ += text;
  if (messages_.size() >= kMessageBuffer) writeMessagesLocked();
}

void MessageTerminal::flush() {
  std::lock_guard lock(mutex_);
  writeMessagesLocked();
}

void MessageTerminal::writeMessagesLocked() {
  if (messages_.empty()) return;
  writeLocked(messages_);
  messages_.clear();
}

void MessageTerminal::writeLocked(std::string_view text) {
  // A later write that succeeds does not reset the error, so allWritten stays false.
  if (const int error = writeAll(fd_, text)) writeError_ = error;
}

namespace {

// An amount of bytes as a person reads it: kB below 10 MB, else MB.
std::string inUnits(std::int64_t bytes, std::int64_t scale) {
  // The unit follows scale, not bytes, so that both halves of "3/20 MB" share it; the division
  // rounds down.
  return scale < 10'000'000 ? std::to_string(bytes / 1'000) : std::to_string(bytes / 1'000'000);
}
std::string_view unitOf(std::int64_t scale) { return scale < 10'000'000 ? " kB" : " MB"; }

std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// 0:07, 12:30, 1:02:03.
std::string clockTime(std::int64_t seconds) {
  const std::int64_t hours = seconds / 3600, minutes = seconds / 60 % 60;
  const std::string tail = ":" + twoDigits(seconds % 60);
  return hours > 0 ? std::to_string(hours) + ":" + twoDigits(minutes) + tail : std::to_string(minutes) + tail;
}

std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // A space follows the percentage, a comma the other parts: "42% 3/7 files, 5/12 MB".
    if (!out.empty()) out += out.back() == '%' ? " " : ", ";
    out += part;
  }
  return out;
}

struct BarParts {
  std::size_t percent = 0;
  std::string share, files, bytes, rate, left;
};

BarParts partsOf(const MessageTerminal::Standing& s) {
  BarParts parts;
  const bool sized = s.bytesTotal > 0;
  const std::size_t byFiles = s.total == 0 ? 100 : s.done * 100 / s.total;
  // min keeps the share at 100 when more is read than was expected; max avoids dividing by a total
  // of 0, which means not known.
  const auto byBytes = static_cast<std::size_t>(std::min<std::int64_t>(s.bytesRead, s.bytesTotal) * 100 /
                                                std::max<std::int64_t>(s.bytesTotal, 1));
  // The last bytes counted are not the end: 100% waits for the last document.
  parts.percent = s.done == s.total ? 100 : std::min<std::size_t>(sized ? byBytes : byFiles, 99);
  parts.share = std::to_string(parts.percent) + "%";
  parts.files = std::to_string(s.done) + "/" + std::to_string(s.total) + " files";
  const std::int64_t scale = std::max(s.bytesRead, s.bytesTotal);
  parts.bytes = sized ? inUnits(s.bytesRead, scale) + "/" + inUnits(s.bytesTotal, scale) + std::string(unitOf(scale))
                      : inUnits(s.bytesRead, scale) + std::string(unitOf(scale)) + " read";
  if (s.seconds > 0 && s.bytesRead > 0) {
    const auto rate = static_cast<std::int64_t>(static_cast<double>(s.bytesRead) / s.seconds);
    parts.rate = inUnits(rate, rate) + std::string(unitOf(rate)) + "/s";
    // A rate below one byte a second has been cut to 0, and the next line divides by it.
    if (sized && s.bytesRead < s.bytesTotal && rate > 0) {
      // Rounded up: 2500 bytes left at 1000 a second give (2500 + 999) / 1000 = 3, shown as "0:03
      // left".
      parts.left = clockTime((s.bytesTotal - s.bytesRead + rate - 1) / rate) + " left";
    }
  }
  return parts;
}

}  // namespace

std::string MessageTerminal::barText(const Standing& standing, std::size_t width) {
  const BarParts p = partsOf(standing);
  const std::string counts = "] " + joined({p.share, p.files, p.bytes, p.rate, p.left});
  // One column stays free, so that the cursor never wraps onto a new line.
  const std::size_t room =
      width > kBarLabel.size() + counts.size() + 1 ? width - kBarLabel.size() - counts.size() - 1 : 0;
  const std::size_t bar = std::min(kWidestBar, room);
  if (bar >= 5) {
    // percent is at most 100, so bar - filled cannot wrap below 0. At 50% a bar of 24 columns has
    // 12 filled.
    const std::size_t filled = p.percent * bar / 100;
    return std::string(kBarLabel) + std::string(filled, '#') + std::string(bar - filled, '.') + counts;
  }
  // From the fullest text down to the share alone; where not even that fits, the result is empty.
  for (const std::string& text : {joined({p.share, p.files, p.bytes, p.rate, p.left}),
                                  joined({p.share, p.bytes, p.rate, p.left}), joined({p.share, p.bytes}), p.share}) {
    if (text.size() < width) return text;
  }
  return {};
}

void MessageTerminal::progress(std::size_t done, std::size_t total, std::int64_t bytesRead, bool force) {
  if (!drawBar_) return;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // force skips both waits, but not the drawBar_ test above.
  if (!force && (now - start_ < std::chrono::milliseconds(500) || now - lastDrawn_ < std::chrono::milliseconds(100))) {
    return;
  }
  lastDrawn_ = now;
  writeMessagesLocked();
  std::string line(kClearLine);
  const std::chrono::duration<double> running = now - start_;
  line += barText(Standing{done, total, bytesRead, inputBytes_, running.count()}, terminalWidth());
  // The result is not kept: a bar that could not be drawn is no lost message.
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
