#include "web/page_output.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace vel2lis {

namespace {

// Large enough that making a Blob of each costs the page little beside its
// bytes, small beside the document.
constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;

// Sixteen tables: the CRC of a byte followed by zero to fifteen more zero
// bytes, so that sixteen bytes are taken in one step of independent lookups.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t t = 1; t < tables.size(); ++t) {
    for (std::size_t n = 0; n < 256; ++n) {
      const std::uint32_t previous = tables[t - 1][n];
      tables[t][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

class PageOutputFile final : public OutputFile {
 public:
  explicit PageOutputFile(PageOutput& output) noexcept : output_(output) {}
  void write(std::string_view bytes) override { output_.append(bytes); }
  std::int64_t size() const noexcept override { return output_.size(); }
  void close() override {}

 private:
  PageOutput& output_;
};

}  // namespace

std::uint32_t carryCrc32(std::uint32_t crc, std::string_view bytes) noexcept {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = at + bytes.size();
  const auto word = [](const unsigned char* from) {
    return static_cast<std::uint32_t>(from[0]) | static_cast<std::uint32_t>(from[1]) << 8 |
           static_cast<std::uint32_t>(from[2]) << 16 | static_cast<std::uint32_t>(from[3]) << 24;
  };
  // Word k of the sixteen bytes (k from 0) goes through tables 15 - 4k to 12 - 4k.
  const auto step = [](std::uint32_t w, std::size_t table) {
    const auto& t = kCrcTables;
    return t[table][w & 0xFF] ^ t[table - 1][(w >> 8) & 0xFF] ^ t[table - 2][(w >> 16) & 0xFF] ^ t[table - 3][w >> 24];
  };
  for (; end - at >= 16; at += 16) {
    crc = step(crc ^ word(at), 15) ^ step(word(at + 4), 11) ^ step(word(at + 8), 7) ^ step(word(at + 12), 3);
  }
  for (; at != end; ++at) crc = (crc >> 8) ^ kCrcTables[0][(crc ^ *at) & 0xFF];
  return crc;
}

PageOutput::PageOutput(int fileIndex, PieceHandOff handOff, bool takeCrc32)
    : fileIndex_(fileIndex), handOff_(std::move(handOff)), takeCrc32_(takeCrc32) {}

void PageOutput::append(std::string_view bytes) {
  size_ += static_cast<std::int64_t>(bytes.size());
  if (!handOff_) {
    kept_ += bytes;
    return;
  }
  // A piece goes before it would outgrow its room, which is made once: the
  // core's memory never holds more of the file than one piece.
  if (pieceSize_ > 0 && pieceSize_ + bytes.size() > kPieceBytes) handOffPiece();
  if (bytes.size() >= kPieceBytes) {
    if (takeCrc32_) crc_ = carryCrc32(crc_, bytes);
    handOff_(fileIndex_, bytes);
    return;
  }
  if (!piece_) piece_.reset(new char[kPieceBytes]);
  // Copied here rather than appended to a string: the library's copy of
  // large runs goes out to the page's script and back.
  std::memcpy(piece_.get() + pieceSize_, bytes.data(), bytes.size());
  pieceSize_ += bytes.size();
}

void PageOutput::finish() {
  if (!handOff_) {
    if (takeCrc32_) crc_ = carryCrc32(0xFFFFFFFFu, kept_);
  } else if (pieceSize_ > 0) {
    handOffPiece();
  }
}

void PageOutput::handOffPiece() {
  const std::string_view piece(piece_.get(), pieceSize_);
  if (takeCrc32_) crc_ = carryCrc32(crc_, piece);
  handOff_(fileIndex_, piece);
  pieceSize_ = 0;
}

std::unique_ptr<OutputFile> PageOutput::file() { return std::make_unique<PageOutputFile>(*this); }

}  // namespace vel2lis
