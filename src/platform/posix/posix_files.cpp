#include "platform/disk_files.hpp"
#include "platform/posix/posix_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/dos_names.hpp"
#include "base/failure.hpp"
#include "platform/system_errors.hpp"
#include "platform/block_output.hpp"
#include "platform/descriptor_io.hpp"

namespace vel2lis {

namespace {

FileKey keyOf(const struct stat& info) noexcept {
  return FileKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Only a plain file is a document or an output: never a directory, FIFO or device.
void refuseAllButPlainFiles(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) throw Failure(FailureKind::accessError, "is a directory");
  if (!S_ISREG(info.st_mode)) throw Failure(FailureKind::deviceUnavailable, "not a regular file");
}

class PosixInputFile final : public InputFile {
 public:
  // opened: the file's status as the descriptor was opened. The file is
  // read from start on, at offsets of its own: the descriptor's position,
  // which a copy of it may share, is never used.
  PosixInputFile(int descriptor, const struct stat& opened, std::int64_t start = 0)
      : fd_(descriptor), key_(keyOf(opened)), opened_(stampOf(opened)), start_(start) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t read(char* buffer, std::size_t capacity) override {
    const ssize_t got = readAtRetrying(fd_, buffer, capacity, start_ + position_);
    if (got < 0) throw Failure(transferFailure(errno));
    position_ += got;
    return static_cast<std::size_t>(got);
  }

  void rewind() override { seek(0); }

  void seek(std::int64_t offset) override { position_ = offset; }

  std::int64_t size() override {
    struct stat info {};
    if (::fstat(fd_, &info) < 0) throw Failure(transferFailure(errno));
    return std::max<std::int64_t>(static_cast<std::int64_t>(info.st_size) - start_, 0);
  }

  // An open descriptor's file is the one it was opened on.
  std::optional<FileKey> key() const noexcept override { return key_; }

  bool changedSinceOpened() override { return stamp() != opened_; }

 private:
  // The size, the inode and the times of last change of the contents and
  // of the inode, to the nanosecond. The contents' time can be put back
  // (touch -r, a copy that keeps times); the inode's cannot, by any user.
  struct Stamp {
    std::int64_t size = -1;
    std::uint64_t inode = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t inodeSeconds = 0;
    std::int64_t inodeNanoseconds = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static Stamp stampOf(const struct stat& info) noexcept {
    return Stamp{static_cast<std::int64_t>(info.st_size),        static_cast<std::uint64_t>(info.st_ino),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                 static_cast<std::int64_t>(info.st_ctim.tv_sec), static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
  }
  Stamp stamp() const noexcept {
    struct stat info {};
    if (::fstat(fd_, &info) < 0) return Stamp{};
    return stampOf(info);
  }

  int fd_;
  FileKey key_;
  Stamp opened_;
  std::int64_t start_;  // where the document starts in the file
  std::int64_t position_ = 0;  // the next read's, from start_
};

// Its key is asked of the system when first wanted, while the file is open:
// most outputs, temporaries of their own, are never compared with anything.
class PosixOutputFile final : public BlockOutputFile {
 public:
  PosixOutputFile(int descriptor, bool cutsBack) : BlockOutputFile(descriptor, cutsBack, kClosing) {}

  std::optional<FileKey> key() const noexcept override {
    if (!keyAsked_ && descriptor() >= 0) {
      key_ = keyOfDescriptor(descriptor());
      keyAsked_ = true;
    }
    return key_;
  }
  // Before anything is written: 0, or the errno of emptying it here.
  int emptyBehind() {
    return blocks().emptyBehind([](int fd) noexcept { return ::ftruncate(fd, 0) == 0 ? 0 : errno; });
  }

 private:
  static constexpr Closing kClosing{[](int fd, bool) noexcept { return closeOutput(fd); },
                                    [](int fd) noexcept { ::close(fd); }};

  mutable std::optional<FileKey> key_;
  mutable bool keyAsked_ = false;
};

// The entry of a directory that a DOS name component denotes: the exact
// name when it exists, otherwise the first entry in byte order that differs
// only in the case of a to z. Empty when there is none.
std::string matchEntry(const std::string& directory, const std::string& component) {
  struct stat info {};
  const std::string exact = directory + "/" + component;
  if (::lstat(exact.c_str(), &info) == 0) return component;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (sameIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
  }
  ::closedir(listing);
  return best;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file nobody may write is read-only, for every user: the DOS attribute
// does not yield to the administrator either.
bool isReadOnly(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Closes the descriptor unless released: a refused file is let go whole.
class DescriptorGuard {
 public:
  explicit DescriptorGuard(int fd) noexcept : fd_(fd) {}
  ~DescriptorGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  int release() noexcept { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

ResolvedName DiskFileSystem::resolve(std::string_view dosName) {
  checkNameCharacters(dosName);
  const std::vector<std::string> components = splitNameComponents(dosName);
  for (const std::string& component : components) checkNameComponent(component);

  std::string directory = isNameSeparator(dosName.front()) ? "" : base_;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& component = components[i];
    const std::string entry = (component == "." || component == "..")
                                  ? component
                                  : matchEntry(directory.empty() ? "/" : directory, component);
    directory += "/" + (entry.empty() ? component : entry);
    if (entry.empty() || !isDirectory(directory)) throw Failure(FailureKind::pathNotFound);
  }
  if (directory.empty()) directory = "/";
  const std::string& last = components.back();
  const std::string entry = (last == "." || last == "..") ? last : matchEntry(directory, last);
  const std::string fileName = entry.empty() ? last : entry;
  const std::string path = directory + "/" + fileName;
  return ResolvedName{path, sameFileName(path)};
}

std::unique_ptr<InputFile> openReadPath(const std::string& path) {
  // Non-blocking only while opening, so that a FIFO cannot hang the program.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw Failure(openFailure(errno, false));
  DescriptorGuard guard(fd);
  struct stat info {};
  if (::fstat(fd, &info) < 0) throw Failure(FailureKind::accessError);
  refuseAllButPlainFiles(info);
  // O_NONBLOCK is the only status flag the open set that F_SETFL changes.
  ::fcntl(fd, F_SETFL, 0);
  auto file = std::make_unique<PosixInputFile>(fd, info);
  guard.release();
  return file;
}

std::unique_ptr<InputFile> openReadDescriptor(int fd, std::int64_t start) {
  struct stat info {};
  if (::fstat(fd, &info) < 0) throw Failure(transferFailure(errno));
  refuseAllButPlainFiles(info);
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw Failure(openFailure(errno, false));
  DescriptorGuard guard(copy);
  auto file = std::make_unique<PosixInputFile>(copy, info, start);
  guard.release();
  return file;
}

std::unique_ptr<OutputFile> adoptOutputDescriptor(int fd) { return std::make_unique<PosixOutputFile>(fd, true); }

std::unique_ptr<OutputFile> openWritePath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) throw Failure(openFailure(errno, true));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixOutputFile>(fd, false);
}

void refuseUnwritableTarget(const struct stat& info) {
  refuseAllButPlainFiles(info);
  if (isReadOnly(info)) throw Failure(FailureKind::permissionDenied, "permission denied (read-only file)");
}

// A file replaced from this size on is emptied by the thread that writes
// it, while the conversion starts: freeing its pages takes the system about
// a millisecond for every 6 MB.
constexpr off_t kEmptiedBehindFrom = 4 * 1024 * 1024;

std::unique_ptr<OutputFile> openVettedWrite(const ResolvedName& name, const FileSystem::WriteVetting& vet) {
  // Not truncated yet: the file is looked at first. Non-blocking while
  // opening, so that a FIFO with no reader fails instead of hanging.
  const int fd = ::open(name.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) throw Failure(openFailure(errno, true));
  DescriptorGuard guard(fd);
  struct stat info {};
  if (::fstat(fd, &info) < 0) throw Failure(transferFailure(errno));
  refuseUnwritableTarget(info);
  vet(FileIdentity{name.identity, keyOf(info)});
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (info.st_size < kEmptiedBehindFrom) {
    if (::ftruncate(fd, 0) < 0) throw Failure(transferFailure(errno));
    return std::make_unique<PosixOutputFile>(guard.release(), false);
  }
  auto file = std::make_unique<PosixOutputFile>(guard.release(), false);
  if (const int error = file->emptyBehind()) throw Failure(transferFailure(error));
  return file;
}

std::string sameFileName(const std::string& path) {
  const std::filesystem::path given(path);
  const std::filesystem::path parent = given.has_parent_path() ? given.parent_path() : std::filesystem::path(".");
  char real[PATH_MAX];
  std::string full;
  if (::realpath(parent.c_str(), real) != nullptr) {
    full = real;
  } else {
    // A directory that does not exist: the name as given, made absolute.
    std::error_code error;
    full = std::filesystem::absolute(parent, error).lexically_normal().string();
    while (full.size() > 1 && full.back() == '/') full.pop_back();
  }
  if (full != "/") full += "/";
  full += given.filename().string();
  return upperCased(full);
}

std::optional<FileKey> keyOfPath(const std::string& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) < 0) return std::nullopt;
  return keyOf(info);
}

std::optional<FileKey> keyOfDescriptor(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) < 0) return std::nullopt;
  return keyOf(info);
}

std::optional<FileKey> keyOfPlainDescriptor(int fd) noexcept {
  struct stat info {};
  if (::fstat(fd, &info) < 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return keyOf(info);
}

}  // namespace vel2lis
