#include "driver/channels.hpp"

#include "base/failure.hpp"

namespace vel2lis {

void OutputChannel::attach(std::unique_ptr<OutputFile> file, FileIdentity identity) {
  file_ = std::move(file);
  identity_ = std::move(identity);
  if (!buffer_) buffer_ = std::make_unique<char[]>(kCapacity);
  useBuffer(buffer_.get(), kCapacity);
}

// A closed channel keeps no room, so every write reaches the file check.
void OutputChannel::detach() noexcept {
  file_.reset();
  identity_ = {};
  withdrawBuffer();
}

OutputFile& OutputChannel::file() const {
  if (!file_) throw Failure(FailureKind::accessError);
  return *file_;
}

// Hands bytes to the file; a full disk closes the channel as part of the failure.
void OutputChannel::pass(std::string_view bytes) {
  try {
    file().write(bytes);
  } catch (const Failure& failure) {
    if (failure.kind() == FailureKind::diskFull) detach();
    throw;
  }
}

void OutputChannel::overflow(std::string_view bytes) {
  const std::string_view waiting = pending();
  emptyBuffer();
  pass(waiting);
  if (bytes.size() >= kCapacity) {
    pass(bytes);
  } else {
    write(bytes);
  }
}

void OutputChannel::writeLine(std::string_view bytes) {
  write(bytes);
  write("\r\n");
}

std::int64_t OutputChannel::size() const {
  return file().size() + static_cast<std::int64_t>(pending().size());
}

void OutputChannel::close() {
  if (!file_) return;
  std::unique_ptr<OutputFile> closing = std::move(file_);
  const std::string_view waiting = pending();
  detach();
  closing->write(waiting);
  closing->close();
}

void OutputChannel::closeAfterFailure() noexcept {
  try {
    close();
  } catch (const Failure&) {
    // The channel is closed regardless.
  }
}

}  // namespace vel2lis
