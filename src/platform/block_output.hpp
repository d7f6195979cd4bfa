// An output file written in blocks (BlockWriter) on every system: after a failed
// write nothing more reaches it, and a temporary is cut back to whole lines.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/files.hpp"
#include "platform/write_behind.hpp"

namespace vel2lis {

class BlockOutputFile : public OutputFile {
 public:
  // The system's close once written (0 or an errno; flushing first when
  // written is true), and its close of a file dropped unfinished.
  struct Closing {
    int (*afterWriting)(int descriptor, bool written) noexcept;
    void (*dropped)(int descriptor) noexcept;
  };

  BlockOutputFile(int descriptor, bool cutsBack, Closing closing)
      : fd_(descriptor), blocks_(descriptor), cutsBack_(cutsBack), closing_(closing) {}
  ~BlockOutputFile() override;
  BlockOutputFile(const BlockOutputFile&) = delete;
  BlockOutputFile& operator=(const BlockOutputFile&) = delete;

  void write(std::string_view bytes) override { check(failedWith_ != 0 ? failedWith_ : blocks_.write(bytes)); }
  std::span<char> freeRoom() noexcept override { return blocks_.freeRoom(); }
  void filled(std::size_t count) override { check(failedWith_ != 0 ? failedWith_ : blocks_.filled(count)); }
  std::int64_t size() const noexcept override { return blocks_.taken(); }
  void lineEndsAt(std::int64_t lineNumber, std::int64_t offset) noexcept override {
    blocks_.lineEndsAt(lineNumber, offset);
  }
  std::optional<std::int64_t> lastLineKept() const noexcept override { return lastLineKept_; }
  // After a failure, closes and tells it again: nothing written since
  // reached the file.
  void close() override;

 protected:
  int descriptor() const noexcept { return fd_; }
  BlockWriter& blocks() noexcept { return blocks_; }

 private:
  void check(int error);
  void failed(int error) noexcept;

  int fd_;
  BlockWriter blocks_;
  int failedWith_ = 0;  // the error number of the first failed write
  std::optional<std::int64_t> lastLineKept_;
  bool cutsBack_;  // a temporary, whose partial output is kept only on request
  Closing closing_;
};

}  // namespace vel2lis
