// The files of a page: the one document the user chose, read where the page
// keeps it, and the files written, kept as strings until the page offers them.
#pragma once

#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace vel2lis {

// The chosen document's bytes, wherever the page keeps them.
class DocumentBytes {
 public:
  virtual ~DocumentBytes() = default;
  virtual std::int64_t size() = 0;
  // Copies up to count bytes from offset; fewer only where the document ends.
  virtual std::size_t readAt(std::int64_t offset, char* into, std::size_t count) = 0;
};

// A document held whole in memory, owned by the caller.
class HeldDocument final : public DocumentBytes {
 public:
  explicit HeldDocument(std::string_view bytes) noexcept : bytes_(bytes) {}
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t count) override;

 private:
  std::string_view bytes_;
};

class PageFiles final : public FileSystem {
 public:
  // The document must outlive every file opened.
  PageFiles(std::string_view name, DocumentBytes& document);

  // Names match with a to z in either case, as on the calculator's disks.
  ResolvedName resolve(std::string_view dosName) override;
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override;
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override;

  // Every file written, by the name it was opened under.
  std::map<std::string, std::string>& written() noexcept { return written_; }

 private:
  std::string documentKey_;
  DocumentBytes& document_;
  std::map<std::string, std::string> written_;
};

}  // namespace vel2lis
