// The output and log channels: write text and write line over a buffered
// file. A write that fails because the disk is full closes the channel as
// part of the failure; every other failure leaves it open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "base/text_sink.hpp"

namespace vel2lis {

class OutputChannel final : public TextSink {
 public:
  OutputChannel() = default;

  bool isOpen() const noexcept { return file_ != nullptr; }
  // What the same-file rule knows the open file by (empty when closed).
  const FileIdentity& identity() const noexcept { return identity_; }

  void attach(std::unique_ptr<OutputFile> file, FileIdentity identity = {});
  void writeText(std::string_view bytes) { write(bytes); }
  void writeLine(std::string_view bytes);
  // Every byte written so far, buffered ones included.
  std::int64_t size() const;
  // Writes the pending output and closes; closed afterwards even on failure.
  void close();
  // Closes without a word, once a failure is already being reported: what
  // could still go wrong here would add nothing to it.
  void closeAfterFailure() noexcept;
  // After a failed transfer: the last document line its file holds whole
  // (0 for the title line, -1 for none), when the file could tell.
  std::optional<std::int64_t> lastLineKept() const noexcept { return lastLineKept_; }

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;

  OutputFile& file() const;
  void overflow(std::string_view bytes) override;
  template <class Action>
  void pass(const Action& action);
  void handOverPending();
  void tellEndedLine(OutputFile& to) const noexcept;
  void useRoom();
  void detach() noexcept;
  std::unique_ptr<OutputFile> file_;
  FileIdentity identity_;
  std::optional<std::int64_t> lastLineKept_;
  // Where the bytes gather: the file's own free room when it lends one
  // (each byte is then put into place once), otherwise this buffer.
  bool roomIsLent_ = false;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace vel2lis
