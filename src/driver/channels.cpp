#include "driver/channels.hpp"

#include "platform/failure.hpp"

namespace vel2lis {

void OutputChannel::attach(std::unique_ptr<OutputFile> file, std::string identity) {
  file_ = std::move(file);
  identity_ = std::move(identity);
}

OutputFile& OutputChannel::file() const {
  if (!file_) throw Failure(FailureKind::accessError);
  return *file_;
}

void OutputChannel::writeText(std::string_view bytes) {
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

void OutputChannel::writeLine(std::string_view bytes) {
  writeText(bytes);
  writeText("\r\n");
}

std::int64_t OutputChannel::size() const { return file().size(); }

void OutputChannel::close() {
  if (!file_) return;
  std::unique_ptr<OutputFile> closing = std::move(file_);
  identity_.clear();
  closing->close();
}

}  // namespace vel2lis
