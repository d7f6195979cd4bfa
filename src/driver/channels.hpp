// The output and log channels: write text and write line over a buffered
// file. A write that fails because the disk is full closes the channel as
// part of the failure; every other failure leaves it open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace vel2lis {

class OutputChannel {
 public:
  bool isOpen() const noexcept { return file_ != nullptr; }
  // The same-file key of the open file (empty when closed).
  const std::string& identity() const noexcept { return identity_; }

  void attach(std::unique_ptr<OutputFile> file, std::string identity);
  void writeText(std::string_view bytes);
  void writeLine(std::string_view bytes);
  // Every byte written so far, buffered ones included.
  std::int64_t size() const;
  // Writes the pending output and closes; closed afterwards even on failure.
  void close();

 private:
  OutputFile& file() const;
  std::unique_ptr<OutputFile> file_;
  std::string identity_;
};

}  // namespace vel2lis
