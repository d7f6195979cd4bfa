// The files of a page: the one document the user chose, held in memory, and
// the files written, kept as strings until the page offers them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace vel2lis {

class PageFiles final : public FileSystem {
 public:
  // The bytes stay owned by the caller and must outlive every file opened.
  PageFiles(std::string_view name, std::string_view bytes);

  // Names match with a to z in either case, as on the calculator's disks.
  ResolvedName resolve(std::string_view dosName) override;
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override;
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override;

  // Every file written, by the name it was opened under.
  std::map<std::string, std::string>& written() noexcept { return written_; }

 private:
  std::string documentKey_;
  std::string_view document_;
  std::map<std::string, std::string> written_;
};

}  // namespace vel2lis
