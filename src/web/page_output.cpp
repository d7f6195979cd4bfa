#include "web/page_output.hpp"

#include <array>
#include <utility>

namespace vel2lis {

namespace {

// Large enough that making a Blob of each costs the page little beside its
// bytes, small beside the document.
constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;

// Four tables: the CRC of a byte followed by zero, one, two and three more
// zero bytes, so that four bytes are taken in one step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t t = 1; t < 4; ++t) {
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
  for (; end - at >= 4; at += 4) {
    crc ^= static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    crc = kCrcTables[3][crc & 0xFF] ^ kCrcTables[2][(crc >> 8) & 0xFF] ^ kCrcTables[1][(crc >> 16) & 0xFF] ^
          kCrcTables[0][crc >> 24];
  }
  for (; at != end; ++at) crc = (crc >> 8) ^ kCrcTables[0][(crc ^ *at) & 0xFF];
  return crc;
}

PageOutput::PageOutput(int fileIndex, PieceHandOff handOff) : fileIndex_(fileIndex), handOff_(std::move(handOff)) {}

void PageOutput::append(std::string_view bytes) {
  crc_ = carryCrc32(crc_, bytes);
  size_ += static_cast<std::int64_t>(bytes.size());
  if (!handOff_) {
    kept_ += bytes;
    return;
  }
  // A piece goes before it would outgrow its room, which is made once: the
  // core's memory never holds more of the file than one piece.
  if (!kept_.empty() && kept_.size() + bytes.size() > kPieceBytes) handOffKept();
  if (bytes.size() >= kPieceBytes) {
    handOff_(fileIndex_, bytes);
    return;
  }
  if (kept_.capacity() < kPieceBytes) kept_.reserve(kPieceBytes);
  kept_ += bytes;
}

void PageOutput::finish() {
  if (handOff_ && !kept_.empty()) handOffKept();
}

void PageOutput::handOffKept() {
  handOff_(fileIndex_, kept_);
  kept_.clear();
}

std::unique_ptr<OutputFile> PageOutput::file() { return std::make_unique<PageOutputFile>(*this); }

}  // namespace vel2lis
