// DOS names on a POSIX file system.
#pragma once

#include <string>

#include "platform/files.hpp"

namespace vel2lis {

class PosixFileSystem final : public FileSystem {
 public:
  // Relative names are taken from baseDirectory (the current directory by default).
  explicit PosixFileSystem(std::string baseDirectory = ".");

  ResolvedName resolve(std::string_view dosName) override;
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override;
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name) override;

 private:
  std::string base_;
};

// Checks one component of a DOS name; throws Failure for a bad name or a
// device name. "." and ".." pass.
void checkNameComponent(std::string_view component);

}  // namespace vel2lis
