#include "platform/web/page_files.hpp"

#include <algorithm>

#include "base/failure.hpp"

namespace vel2lis {

namespace {

std::string upperCased(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

class DocumentFile final : public InputFile {
 public:
  explicit DocumentFile(std::string_view bytes) noexcept : bytes_(bytes) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, count, buffer);
    offset_ += count;
    return count;
  }
  void rewind() override { offset_ = 0; }
  void seek(std::int64_t offset) override {
    offset_ = std::min(static_cast<std::size_t>(std::max<std::int64_t>(0, offset)), bytes_.size());
  }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

}  // namespace

PageFiles::PageFiles(std::string_view name, std::string_view bytes)
    : documentKey_(upperCased(name)), document_(bytes) {}

ResolvedName PageFiles::resolve(std::string_view dosName) {
  if (dosName.empty()) throw Failure(FailureKind::badFileName);
  std::string key = upperCased(dosName);
  return {key, key};
}

std::unique_ptr<InputFile> PageFiles::openRead(const ResolvedName& name) {
  if (name.identity != documentKey_) throw Failure(FailureKind::fileNotFound);
  return std::make_unique<DocumentFile>(document_);
}

// The document is never written over: a page keeps what the user gave it.
std::unique_ptr<OutputFile> PageFiles::openWrite(const ResolvedName& name, const WriteVetting& vet) {
  vet(FileIdentity{name.identity, std::nullopt});
  if (name.identity == documentKey_) throw Failure(FailureKind::permissionDenied);
  std::string& contents = written_[name.path];
  contents.clear();
  return std::make_unique<StringOutputFile>(contents);
}

}  // namespace vel2lis
