#include "web/page_output.hpp"

#include <cstring>
#include <utility>

namespace vel2lis {

namespace {

// Large enough that making a Blob of each costs the page little beside its
// bytes, small beside the document.
constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;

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

PageOutput::PageOutput(int fileIndex, PieceHandOff handOff) : fileIndex_(fileIndex), handOff_(std::move(handOff)) {}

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
  if (handOff_ && pieceSize_ > 0) handOffPiece();
}

void PageOutput::handOffPiece() {
  const std::string_view piece(piece_.get(), pieceSize_);
  handOff_(fileIndex_, piece);
  pieceSize_ = 0;
}

std::unique_ptr<OutputFile> PageOutput::file() { return std::make_unique<PageOutputFile>(*this); }

}  // namespace vel2lis
