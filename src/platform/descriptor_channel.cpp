#include "platform/descriptor_channel.hpp"

#include <new>
#include <string>

#include "base/failure.hpp"
#include "platform/breaks.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"
#include "platform/system_errors.hpp"

namespace vel2lis {

int DescriptorChannel::write(std::string_view bytes) noexcept { return writeAll(fd_, bytes); }

void DescriptorChannel::failWrite(int error) {
  // A hang-up or a reader gone from the pipe makes the screen fail after the
  // signal that says so: the program ends as that break asks, files kept.
  if (const int signal = pendingBreakSignal()) throw BreakRequest(signal);
  throw ScreenFailure(transferFailure(error));
}

std::size_t DescriptorChannel::read(char* buffer, std::size_t capacity) {
  waitUntilReadable(fd_, -1);
  const auto got = readRetrying(fd_, buffer, capacity);
  return got <= 0 ? 0 : static_cast<std::size_t>(got);
}

bool DescriptorChannel::isTerminal() const noexcept { return vel2lis::isTerminal(fd_); }

void DescriptorChannel::writeErrorLine(std::string_view line) noexcept {
  try {
    std::string whole(line);
    whole += '\n';
    writeAll(kStandardError, whole);
  } catch (const std::bad_alloc&) {
    writeAll(kStandardError, line);
    writeAll(kStandardError, "\n");
  }
}

}  // namespace vel2lis
