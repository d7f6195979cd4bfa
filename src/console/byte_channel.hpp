// Where a screen's bytes go and a keyboard's bytes come from. The program's
// entry puts a descriptor of the system here; the console model needs no more.
#pragma once

#include <cstddef>
#include <string_view>

namespace vel2lis {

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // Writes all of bytes: 0, or the system's error number. Async-signal-safe.
  virtual int write(std::string_view bytes) noexcept = 0;
  // Throws what a failed write means: the break that came with it, or a Failure.
  [[noreturn]] virtual void failWrite(int error) = 0;
  // Waits for bytes and reads up to capacity of them: their count; 0 at the end.
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
  // Whether a person reads or types at the other end.
  virtual bool isTerminal() const noexcept = 0;
  // One line where the system shows errors, as far as it takes it.
  virtual void writeErrorLine(std::string_view line) noexcept = 0;
};

}  // namespace vel2lis
