// The file code that is the same on every system, over the calls each
// system makes its own way (system_files.hpp, posix_files.hpp).
#include <map>
#include <mutex>
#include <optional>

#include "base/failure.hpp"
#include "platform/atomic_output.hpp"
#include "platform/disk_files.hpp"
#include "platform/system_files.hpp"
#include "platform/temporary_names.hpp"

namespace vel2lis {

DiskFileSystem::DiskFileSystem(std::string baseDirectory) : base_(std::move(baseDirectory)) {}

std::unique_ptr<InputFile> DiskFileSystem::openRead(const ResolvedName& name) { return openReadPath(name.path); }

std::unique_ptr<OutputFile> DiskFileSystem::openWrite(const ResolvedName& name, const WriteVetting& vet) {
  return openVettedWrite(name, vet);
}

FileIdentity identifyPath(const std::string& path) { return FileIdentity{sameFileName(path), keyOfPath(path)}; }

ResolvedName PlainFileSystem::resolve(std::string_view name) {
  if (name.empty()) throw Failure(FailureKind::badFileName);
  return ResolvedName{std::string(name), sameFileName(std::string(name))};
}

std::unique_ptr<InputFile> PlainFileSystem::openRead(const ResolvedName& name) { return openReadPath(name.path); }

std::unique_ptr<OutputFile> PlainFileSystem::openWrite(const ResolvedName& name, const WriteVetting& vet) {
  return openVettedWrite(name, vet);
}

std::vector<StaleTemporary> removeStaleTemporaries(const std::string& targetPath) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<std::string>> candidates;  // by directory
  const std::string directory = directoryOf(targetPath);
  const std::string base = baseNameOf(targetPath);
  std::vector<StaleTemporary> removed;
  const std::lock_guard lock(mutex);
  auto [at, isNew] = candidates.try_emplace(directory);
  if (isNew) at->second = temporariesOfThisHost(directory);
  std::erase_if(at->second, [&](const std::string& name) {
    const std::optional<std::uint64_t> maker = temporaryMaker(name, base, ourHost());
    if (!maker) return false;
    if (removeIfMakerIsGone(directory, name, *maker)) removed.push_back({name, *maker});
    return true;
  });
  return removed;
}

std::string spoolName(std::string_view purpose) { return "vel2lis-batch-" + std::string(purpose); }

std::vector<StaleTemporary> removeStaleSpools(const std::string& directory) {
  std::vector<StaleTemporary> removed;
  for (const char* purpose : {"stdin", "stdout", "held"}) {
    const std::vector<StaleTemporary> some = removeStaleTemporaries(directory + "/" + spoolName(purpose));
    removed.insert(removed.end(), some.begin(), some.end());
  }
  return removed;
}

}  // namespace vel2lis
