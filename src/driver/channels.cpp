#include "driver/channels.hpp"

#include "platform/failure.hpp"

namespace vel2lis {

void OutputChannel::attach(std::unique_ptr<OutputFile> file, std::string identity) {
  file_ = std::move(file);
  identity_ = std::move(identity);
  if (!buffer_) buffer_ = std::make_unique<char[]>(kCapacity);
  used_ = 0;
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
    if (failure.kind() == FailureKind::diskFull) {
      file_.reset();
      identity_.clear();
    }
    throw;
  }
}

void OutputChannel::writeThrough(std::string_view bytes) {
  const std::size_t pending = used_;
  used_ = 0;
  pass(std::string_view(buffer_.get(), pending));
  if (bytes.size() >= kCapacity) {
    pass(bytes);
  } else {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }
}

void OutputChannel::writeLine(std::string_view bytes) {
  writeText(bytes);
  writeText("\r\n");
}

std::int64_t OutputChannel::size() const { return file().size() + static_cast<std::int64_t>(used_); }

void OutputChannel::close() {
  if (!file_) return;
  std::unique_ptr<OutputFile> closing = std::move(file_);
  identity_.clear();
  const std::size_t pending = used_;
  used_ = 0;
  closing->write(std::string_view(buffer_.get(), pending));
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
