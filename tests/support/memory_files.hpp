// Files held in memory, for fuzzing the whole conversion without touching
// the disk. Reads come in chunks of the sizes given, in turn, so that every
// way of splitting a file between reads can be tried.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "platform/files.hpp"

namespace vel2lis::testkit {

class MemoryInputFile final : public InputFile {
 public:
  // The bytes stay owned by the file system, whose entries do not move.
  MemoryInputFile(std::string_view bytes, std::vector<std::size_t> chunks)
      : bytes_(bytes), chunks_(std::move(chunks)) {}

  std::size_t read(char* buffer, std::size_t capacity) override {
    std::size_t wanted = capacity;
    if (!chunks_.empty()) wanted = std::min(wanted, std::max<std::size_t>(1, chunks_[turn_++ % chunks_.size()]));
    const std::size_t count = std::min(wanted, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, count, buffer);
    offset_ += count;
    return count;
  }
  void rewind() override { offset_ = 0; }
  void seek(std::int64_t offset) override { offset_ = std::min(static_cast<std::size_t>(offset), bytes_.size()); }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> chunks_;
  std::size_t offset_ = 0;
  std::size_t turn_ = 0;
};

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;  // by upper-cased name
  std::vector<std::size_t> readChunks;

  ResolvedName resolve(std::string_view dosName) override {
    if (dosName.empty()) throw Failure(FailureKind::badFileName);
    std::string key(dosName);
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return {key, key};
  }
  std::unique_ptr<InputFile> openRead(const ResolvedName& name) override {
    const auto found = files.find(name.path);
    if (found == files.end()) throw Failure(FailureKind::fileNotFound);
    return std::make_unique<MemoryInputFile>(found->second, readChunks);
  }
  std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) override {
    vet(FileIdentity{name.identity, std::nullopt});
    files[name.path].clear();
    return std::make_unique<StringOutputFile>(files[name.path]);
  }
};

}  // namespace vel2lis::testkit
