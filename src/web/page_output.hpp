// A file the page offers for download, written by the conversion. Its
// bytes are either kept whole, or handed off in pieces of at most four
// mebibytes as they come, so that a large output never sits whole in the
// core's memory. Its CRC-32 (the zip's) is taken over each piece as it
// goes, in one run over many lines' bytes rather than a short one per line.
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
  // With no hand-off, every byte is kept. Without takeCrc32, crc32() is
  // left at 0, for a page that takes it itself when it needs it.
  PageOutput(int fileIndex, PieceHandOff handOff, bool takeCrc32 = true);

  void append(std::string_view bytes);
  // Hands off what is kept, when pieces are handed off; crc32() is the
  // whole file's from then on.
  void finish();

  const std::string& keptBytes() const noexcept { return kept_; }
  std::string takeKeptBytes() noexcept { return std::move(kept_); }
  std::int64_t size() const noexcept { return size_; }
  std::uint32_t crc32() const noexcept { return takeCrc32_ ? crc_ ^ 0xFFFFFFFFu : 0; }

  // An output file that writes here; this must outlive it.
  std::unique_ptr<OutputFile> file();

 private:
  void handOffPiece();

  int fileIndex_;
  PieceHandOff handOff_;
  bool takeCrc32_;
  std::string kept_;  // every byte, without a hand-off
  std::unique_ptr<char[]> piece_;  // with one, the piece being filled
  std::size_t pieceSize_ = 0;
  std::int64_t size_ = 0;
  std::uint32_t crc_ = 0xFFFFFFFFu;
};

// The CRC-32 of the zip format (polynomial 0xEDB88320) carried on over
// more bytes, from and to its unfinished form (start at 0xFFFFFFFF, finish
// by inverting).
std::uint32_t carryCrc32(std::uint32_t crc, std::string_view bytes) noexcept;

}  // namespace vel2lis
