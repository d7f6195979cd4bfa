// The files of the batch program's conversions, by their plain paths.
#pragma once

#include <memory>
#include <string_view>

#include "platform/files.hpp"
#include "platform/atomic_output.hpp"
#include "platform/disk_files.hpp"

namespace vel2lis {

// Which names are the same file is settled once, when the jobs are planned,
// and every output is a temporary of its own: an input read here needs no
// name key, which would cost resolving its directory again for every
// document. A file written by name is still vetted under its full identity.
class BatchFiles final : public FileSystem {
 public:
  ResolvedName resolve(std::string_view name) override;
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override { return plain_.openRead(name); }
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override;

 private:
  PlainFileSystem plain_;
};

// Standard input as a conversion reads it, whatever name it is given; it
// writes nothing.
class StandardInputFiles final : public FileSystem {
 public:
  explicit StandardInputFiles(const StandardInputDocument& input) noexcept : input_(input) {}
  ResolvedName resolve(std::string_view name) override { return ResolvedName{std::string(name), {}}; }
  std::unique_ptr<InputFile> openRead(const ResolvedName&) override { return input_.open(); }
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override;

 private:
  const StandardInputDocument& input_;
};

}  // namespace vel2lis
