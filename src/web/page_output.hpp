// A file the page offers for download, written by the conversion. Its
// bytes are either kept whole, or handed off in pieces of at most four
// mebibytes as they come, so that a large output never sits whole in the
// core's memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace vel2lis {

// Takes a piece of the file with the given index among a conversion's
// files; the bytes are valid during the call only.
using PieceHandOff = std::function<void(int fileIndex, std::string_view piece)>;

class PageOutput {
 public:
  // With no hand-off, every byte is kept.
  PageOutput(int fileIndex, PieceHandOff handOff);

  void append(std::string_view bytes);
  // Hands off what is kept, when pieces are handed off.
  void finish();

  const std::string& keptBytes() const noexcept { return kept_; }
  std::string takeKeptBytes() noexcept { return std::move(kept_); }
  std::int64_t size() const noexcept { return size_; }

  // An output file that writes here; this must outlive it.
  std::unique_ptr<OutputFile> file();

 private:
  void handOffPiece();

  int fileIndex_;
  PieceHandOff handOff_;
  std::string kept_;  // every byte, without a hand-off
  std::unique_ptr<char[]> piece_;  // with one, the piece being filled
  std::size_t pieceSize_ = 0;
  std::int64_t size_ = 0;
};

}  // namespace vel2lis
