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

// Plain POSIX paths, taken as they are: for the batch program, whose users
// name real files from scripts.
class PlainFileSystem final : public FileSystem {
 public:
  ResolvedName resolve(std::string_view name) override;
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override;
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name) override;
};

std::unique_ptr<InputFile> openReadPath(const std::string& path);
std::unique_ptr<OutputFile> openWritePath(const std::string& path);
// A new file of its own in directory, to be renamed into place when complete.
struct TemporaryOutput {
  std::string path;
  std::unique_ptr<OutputFile> file;
};
TemporaryOutput createTemporaryOutput(const std::string& directory);
// Replaces target with the temporary file, in one step.
void moveIntoPlace(const std::string& temporary, const std::string& target);
void removeFile(const std::string& path) noexcept;
// Copies everything a descriptor delivers into a new temporary file in
// directory and returns its path.
std::string spoolToTemporary(int descriptor, const std::string& directory);
// Copies a file to a descriptor; false when a read or write fails.
bool copyToDescriptor(const std::string& path, int descriptor);
// The full path with a to z upper-cased: two names with equal keys denote
// one file under the DOS rule.
std::string fullPathKey(const std::string& path);
// Whether two paths denote one file: the same inode, or the same key.
bool sameFile(const std::string& a, const std::string& b);

// Checks one component of a DOS name; throws Failure for a bad name or a
// device name. "." and ".." pass.
void checkNameComponent(std::string_view component);

}  // namespace vel2lis
