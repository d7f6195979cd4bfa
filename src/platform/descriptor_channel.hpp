// A descriptor of the system as the channel of a console or keyboard.
#pragma once

#include "console/byte_channel.hpp"

namespace vel2lis {

class DescriptorChannel final : public ByteChannel {
 public:
  explicit DescriptorChannel(int descriptor) noexcept : fd_(descriptor) {}

  int write(std::string_view bytes) noexcept override;
  [[noreturn]] void failWrite(int error) override;
  std::size_t read(char* buffer, std::size_t capacity) override;
  bool isTerminal() const noexcept override;
  // On standard error.
  void writeErrorLine(std::string_view line) noexcept override;

 private:
  int fd_;
};

}  // namespace vel2lis
