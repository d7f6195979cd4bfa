// Real files, except that the files named meet a full disk when written:
// their bytes go to /dev/full, as they would to a disk with no room left.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/disk_files.hpp"

namespace vel2lis::testkit {

// A device that takes no byte, as a disk with no room left; wine shows the
// Linux one on its Z: drive (the Windows build's tests run under wine).
#ifdef _WIN32
inline constexpr const char* kFullDevice = "Z:\\dev\\full";
#else
inline constexpr const char* kFullDevice = "/dev/full";
#endif

class FullDiskFiles final : public FileSystem {
 public:
  FullDiskFiles(FileSystem& real, std::vector<std::string> fullNames) : real_(real), full_(std::move(fullNames)) {}

  ResolvedName resolve(std::string_view name) override { return real_.resolve(name); }
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override { return real_.openRead(name); }
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override {
    if (!isFull(name)) return real_.openWrite(name, vet);
    vet(FileIdentity{name.identity, std::nullopt});
    return openWritePath(kFullDevice);
  }

 private:
  bool isFull(const ResolvedName& name) const {
    const std::string file = std::filesystem::path(name.path).filename().string();
    for (const std::string& full : full_) {
      if (sameIgnoringCase(file, full)) return true;
    }
    return false;
  }

  FileSystem& real_;
  std::vector<std::string> full_;
};

}  // namespace vel2lis::testkit
