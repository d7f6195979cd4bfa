/*
 * Serves one readable document and any number of written files from memory, with upper-cased names
 * as keys. A name goes through resolve first, and its identity then decides whether it means the
 * document. Each reader keeps its own offset over the shared document, so several can be open at
 * once.
 */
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
  explicit DocumentFile(DocumentBytes& document) noexcept : document_(document) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t count = document_.readAt(offset_, buffer, capacity);
    offset_ += static_cast<std::int64_t>(count);
    return count;
  }
  void rewind() override { offset_ = 0; }
  // Clamping keeps the offset within the document; at its very end the next read gives 0 bytes.
  void seek(std::int64_t offset) override { offset_ = std::clamp<std::int64_t>(offset, 0, document_.size()); }
  std::int64_t size() override { return document_.size(); }

 private:
  DocumentBytes& document_;
  std::int64_t offset_ = 0;
};

}  // namespace

std::size_t HeldDocument::readAt(std::int64_t offset, char* into, std::size_t count) {
  // Checked first because substr throws for a start past the end; a count that is too long is
  // simply cut short.
  if (offset < 0 || offset >= size()) return 0;
  const std::string_view part = bytes_.substr(static_cast<std::size_t>(offset), count);
  std::copy(part.begin(), part.end(), into);
  return part.size();
}

PageFiles::PageFiles(std::string_view name, DocumentBytes& document)
    : documentKey_(upperCased(name)), document_(document) {}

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
  // Vetting comes before the refusal and before anything is cleared, so a throw from vet leaves
  // earlier contents whole.
  vet(FileIdentity{name.identity, std::nullopt});
  if (name.identity == documentKey_) throw Failure(FailureKind::permissionDenied);
  // Opening a name again empties what it held. Map entries stay in place while other names are
  // added.
  std::string& contents = written_[name.path];
  contents.clear();
  return std::make_unique<StringOutputFile>(contents);
}

}  // namespace vel2lis
