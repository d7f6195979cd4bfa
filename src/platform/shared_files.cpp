// The file code that is the same on every system, over the calls each
// system makes its own way (system_files.hpp, disk_files.hpp).
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "platform/atomic_output.hpp"
#include "platform/breaks.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/disk_files.hpp"
#include "platform/system_files.hpp"
#include "platform/temporary_names.hpp"

namespace vel2lis {

DiskFileSystem::DiskFileSystem(std::string baseDirectory) : base_(std::move(baseDirectory)) {}

// The path was settled by resolve, so base_ plays no part when a file is opened.
std::unique_ptr<InputFile> DiskFileSystem::openRead(const ResolvedName& name) { return openReadPath(name.path); }

std::unique_ptr<OutputFile> DiskFileSystem::openWrite(const ResolvedName& name, const WriteVetting& vet) {
  return openVettedWrite(name, vet);
}

FileIdentity identifyPath(const std::string& path) { return FileIdentity{sameFileName(path), keyOfPath(path)}; }

// Keeps the path exactly as given and pairs it with its sameFileName form. An empty name is
// refused here, before anything is opened.
ResolvedName PlainFileSystem::resolve(std::string_view name) {
  if (name.empty()) throw Failure(FailureKind::badFileName);
  return ResolvedName{std::string(name), sameFileName(std::string(name))};
}

std::unique_ptr<InputFile> PlainFileSystem::openRead(const ResolvedName& name) { return openReadPath(name.path); }

std::unique_ptr<OutputFile> PlainFileSystem::openWrite(const ResolvedName& name, const WriteVetting& vet) {
  return openVettedWrite(name, vet);
}

TemporaryFile::TemporaryFile(std::string path, std::unique_ptr<OutputFile> file, int directory)
    : path_(std::move(path)), file_(std::move(file)), directory_(directory) {}

// Takes the path, the open file and both descriptors, leaving the source with an empty path and -1
// for each descriptor, so that two objects never hold the same ones.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      file_(std::move(other.file_)),
      directory_(std::exchange(other.directory_, -1)),
      readable_(std::exchange(other.readable_, -1)) {}

// The temporary shares the target's directory, so putting it in place is a rename within one
// directory. For out/a.txt and process 42 the pattern is ".a.txt.vel2lis-HOST-42-XXXXXX", created
// in out.
TemporaryFile TemporaryFile::besideTarget(const OutputTarget& target) {
  // A replaced file's mode is kept exactly; a new one has a new file's.
  return create(directoryOf(target.path), temporaryPattern(baseNameOf(target.path), ourHost(), ourProcessId()),
                target.mode.value_or(kModeOfANewFile), "cannot create a file in the output directory");
}

// Copies the descriptor in blocks of up to 64 KiB until a read returns 0, the end of the input.
// Empty input gives an empty spool.
TemporaryFile spoolDescriptor(int descriptor, const std::string& directory) {
  TemporaryFile spool = TemporaryFile::privateSpool(directory, "stdin");
  std::unique_ptr<OutputFile> file = spool.takeFile();
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    // A break may be taken by another thread than this one: look again
    // every tenth of a second rather than sleep until bytes come.
    if (!waitUntilReadable(descriptor, 100)) continue;
    const std::ptrdiff_t got = readRetrying(descriptor, buffer.data(), buffer.size());
    if (got < 0) {
      // Returns only when the read is to be tried again; otherwise it throws and the copy ends
      // here.
      refuseFailedSpoolRead();
      continue;
    }
    if (got == 0) break;
    file->write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  file->close();
  return spool;
}

// Lists each directory once per process and works from that list in later calls, so many outputs
// in one directory cost one scan.
std::vector<StaleTemporary> removeStaleTemporaries(const std::string& targetPath) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<std::string>> candidates;  // by directory
  const std::string directory = directoryOf(targetPath);
  const std::string base = baseNameOf(targetPath);
  std::vector<StaleTemporary> removed;
  // The list is shared by all callers, so the lock is held through the removals as well.
  const std::lock_guard lock(mutex);
  auto [at, isNew] = candidates.try_emplace(directory);
  if (isNew) at->second = temporariesOfThisHost(directory);
  std::erase_if(at->second, [&](const std::string& name) {
    const std::optional<std::uint64_t> maker = temporaryMaker(name, base, ourHost());
    // An entry made for another output stays listed for the call that names that output: with base
    // "a.txt", a temporary of "b.txt" is passed over.
    if (!maker) return false;
    if (removeIfMakerIsGone(directory, name, *maker)) removed.push_back({name, *maker});
    // Dropped from the list whether or not it was removed, so each entry is tried only once.
    return true;
  });
  return removed;
}

std::string spoolName(std::string_view purpose) { return "vel2lis-batch-" + std::string(purpose); }

std::vector<StaleTemporary> removeStaleSpools(const std::string& directory) {
  std::vector<StaleTemporary> removed;
  for (const char* purpose : {"stdin", "stdout", "held"}) {
    // The joined path serves only to give the directory and base name back: "/tmp" and "stdin"
    // make "/tmp/vel2lis-batch-stdin". All three purposes draw on one listing.
    const std::vector<StaleTemporary> some = removeStaleTemporaries(directory + "/" + spoolName(purpose));
    removed.insert(removed.end(), some.begin(), some.end());
  }
  return removed;
}

}  // namespace vel2lis
