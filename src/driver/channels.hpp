// The output and log channels: write text and write line over a buffered
// file. A write that fails because the disk is full closes the channel as
// part of the failure; every other failure leaves it open.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace vel2lis {

// Most tokens are a few bytes long: copying them with two fixed-size moves
// (which may overlap) costs less than a call to memcpy.
inline void copySmallOrLarge(char* to, const char* from, std::size_t count) noexcept {
  if (count >= 16) {
    std::memcpy(to, from, count);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}

class OutputChannel {
 public:
  bool isOpen() const noexcept { return file_ != nullptr; }
  // The same-file key of the open file (empty when closed).
  const std::string& identity() const noexcept { return identity_; }

  void attach(std::unique_ptr<OutputFile> file, std::string identity);
  // Tokens are small and many: they gather here and go to the file in blocks.
  void writeText(std::string_view bytes) {
    if (file_ != nullptr && bytes.size() <= kCapacity - used_) {
      copySmallOrLarge(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    writeThrough(bytes);
  }
  void writeLine(std::string_view bytes);
  // Every byte written so far, buffered ones included.
  std::int64_t size() const;
  // Writes the pending output and closes; closed afterwards even on failure.
  void close();
  // Closes without a word, once a failure is already being reported: what
  // could still go wrong here would add nothing to it.
  void closeAfterFailure() noexcept;

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;

  OutputFile& file() const;
  void writeThrough(std::string_view bytes);
  void pass(std::string_view bytes);
  std::unique_ptr<OutputFile> file_;
  std::string identity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace vel2lis
