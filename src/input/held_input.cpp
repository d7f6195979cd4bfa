#include "input/held_input.hpp"

#include <algorithm>
#include <utility>

namespace vel2lis {

namespace {

class HeldInputFile final : public InputFile {
 public:
  explicit HeldInputFile(std::shared_ptr<const HeldInput> held) noexcept : held_(std::move(held)) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::string& bytes = held_->bytes;
    const std::size_t count = std::min(capacity, bytes.size() - std::min(position_, bytes.size()));
    std::copy_n(bytes.data() + position_, count, buffer);
    position_ += count;
    return count;
  }
  void rewind() override { position_ = 0; }
  void seek(std::int64_t offset) override { position_ = offset < 0 ? 0 : static_cast<std::size_t>(offset); }
  std::int64_t size() override { return static_cast<std::int64_t>(held_->bytes.size()); }
  std::optional<FileKey> key() const noexcept override { return held_->key; }

 private:
  std::shared_ptr<const HeldInput> held_;
  std::size_t position_ = 0;
};

}  // namespace

std::shared_ptr<const HeldInput> readWholeIfAtMost(InputFile& file, std::size_t limit) {
  // A size gone stale is no harm: the read then finds more or fewer bytes.
  const std::optional<std::int64_t> opened = file.sizeWhenOpened();
  const std::int64_t size = opened ? *opened : file.size();
  if (size < 0 || static_cast<std::uint64_t>(size) > limit) return nullptr;
  auto held = std::make_shared<HeldInput>();
  // One byte more than the size: a plain file's read that stops short of
  // what it was asked has met the end, so one read is enough.
  held->bytes.resize(static_cast<std::size_t>(size) + 1);
  file.rewind();
  std::size_t got = 0;
  while (got < held->bytes.size()) {
    const std::size_t asked = held->bytes.size() - got;
    const std::size_t more = file.read(held->bytes.data() + got, asked);
    got += more;
    if (more < asked) break;
  }
  if (got != static_cast<std::size_t>(size)) return nullptr;  // it grew or shrank meanwhile
  held->bytes.resize(got);
  held->key = file.key();
  return held;
}

std::unique_ptr<InputFile> heldInputFile(std::shared_ptr<const HeldInput> held) {
  return std::make_unique<HeldInputFile>(std::move(held));
}

}  // namespace vel2lis
