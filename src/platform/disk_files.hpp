// DOS names, and plain paths, on the disk: each system implements these.
#pragma once

#include <optional>
#include <string>

#include "platform/files.hpp"

namespace vel2lis {

class DiskFileSystem final : public FileSystem {
 public:
  // Relative names are taken from baseDirectory (the current directory by default).
  explicit DiskFileSystem(std::string baseDirectory = ".");

  ResolvedName resolve(std::string_view dosName) override;
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override;
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override;

 private:
  std::string base_;
};

// Plain paths, taken as they are: for the batch program, whose users
// name real files from scripts.
class PlainFileSystem final : public FileSystem {
 public:
  ResolvedName resolve(std::string_view name) override;
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override;
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override;
};

std::unique_ptr<InputFile> openReadPath(const std::string& path);
// Creates or truncates whatever the path names, devices included: for
// writing to a descriptor-like target such as /dev/full in tests.
std::unique_ptr<OutputFile> openWritePath(const std::string& path);
// An output file over a descriptor opened elsewhere; it closes it.
std::unique_ptr<OutputFile> adoptOutputDescriptor(int fd);
// FileSystem::openWrite on a path.
std::unique_ptr<OutputFile> openVettedWrite(const ResolvedName& name, const FileSystem::WriteVetting& vet);

// The name key of the same-file rule: the full path, through the real
// directory, with a to z upper-cased.
std::string sameFileName(const std::string& path);
// The key of the file a path leads to (links followed), when it exists.
std::optional<FileKey> keyOfPath(const std::string& path) noexcept;
FileIdentity identifyPath(const std::string& path);
// The key of the plain file an open descriptor writes to; none for a
// terminal, pipe, device or closed descriptor.
std::optional<FileKey> keyOfPlainDescriptor(int fd) noexcept;
// The key of whatever an open descriptor leads to, a pipe or terminal too;
// none for a closed descriptor or one the system gives no key.
std::optional<FileKey> keyOfDescriptor(int fd) noexcept;

}  // namespace vel2lis
