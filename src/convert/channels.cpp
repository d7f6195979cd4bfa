#include "convert/channels.hpp"

#include "base/failure.hpp"

namespace vel2lis {

void OutputChannel::attach(std::unique_ptr<OutputFile> file, FileIdentity identity) {
  file_ = std::move(file);
  identity_ = std::move(identity);
  lastLineKept_.reset();
  useRoom();
}

// The room for the next bytes. A lent room too small to be worth filling
// (the end of a block) is used all the same: the next overflow passes the
// bytes that do not fit to the file, which then lends a fresh block.
void OutputChannel::useRoom() {
  const std::span<char> room = file_->freeRoom();
  roomIsLent_ = !room.empty();
  if (roomIsLent_) {
    useBuffer(room.data(), room.size());
    return;
  }
  if (!buffer_) buffer_ = std::unique_ptr<char[]>(new char[kCapacity]);
  useBuffer(buffer_.get(), kCapacity);
}

// A closed channel keeps no room, so every write reaches the file check.
void OutputChannel::detach() noexcept {
  file_.reset();
  identity_ = {};
  roomIsLent_ = false;
  withdrawBuffer();
}

OutputFile& OutputChannel::file() const {
  if (!file_) throw Failure(FailureKind::accessError);
  return *file_;
}

// Runs a transfer to the file; a full disk closes the channel as part of
// the failure. After any other failure the channel stays open with the
// room the file has now, never one it lent before.
template <class Action>
void OutputChannel::pass(const Action& action) {
  try {
    action(file());
  } catch (const Failure& failure) {
    if (file_) lastLineKept_ = file_->lastLineKept();
    if (failure.kind() == FailureKind::diskFull) {
      detach();
    } else if (file_) {
      useRoom();
    }
    throw;
  }
}

// Where the last line noted among the pending bytes ends, told before they go.
void OutputChannel::tellEndedLine(OutputFile& to) const noexcept {
  if (const std::optional<EndedLine> ended = endedLine()) {
    to.lineEndsAt(ended->number, to.size() + static_cast<std::int64_t>(ended->offset));
  }
}

// Gives the gathered bytes to the file; the channel's room is empty afterwards.
void OutputChannel::handOverPending() {
  const std::string_view waiting = pending();
  tellEndedLine(file());
  emptyBuffer();
  if (roomIsLent_) {
    pass([&](OutputFile& to) { to.filled(waiting.size()); });
  } else {
    pass([&](OutputFile& to) { to.write(waiting); });
  }
}

void OutputChannel::overflow(std::string_view bytes) {
  if (!file_) throw Failure(FailureKind::accessError);
  handOverPending();
  useRoom();
  if (bytes.size() >= capacity()) {
    pass([&](OutputFile& to) { to.write(bytes); });
    useRoom();
  } else {
    write(bytes);
  }
}

void OutputChannel::writeLine(std::string_view bytes) {
  write(bytes);
  write("\r\n");
}

std::int64_t OutputChannel::size() const { return file().size() + static_cast<std::int64_t>(pending().size()); }

void OutputChannel::close() {
  if (!file_) return;
  std::unique_ptr<OutputFile> closing = std::move(file_);
  const std::string_view waiting = pending();
  tellEndedLine(*closing);
  const bool lent = roomIsLent_;
  detach();
  try {
    if (lent) {
      closing->filled(waiting.size());
    } else {
      closing->write(waiting);
    }
    closing->close();
  } catch (const Failure&) {
    lastLineKept_ = closing->lastLineKept();
    throw;
  }
}

void OutputChannel::closeAfterFailure() noexcept {
  try {
    close();
  } catch (const Failure&) {
    // The channel is closed regardless.
  }
}

}  // namespace vel2lis
