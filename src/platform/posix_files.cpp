/*
 * Turns DOS names or plain paths into real paths with a comparison key, and moves bytes through
 * POSIX descriptors. A resolve call comes first and gives the ResolvedName whose path openRead and
 * openWrite use; the DOS form looks components up without regard to case, the plain form keeps the
 * path as given. Output gathers in blocks and may be written behind the caller, so a failed write
 * can surface later than the call that supplied the bytes, and close must be called to learn of
 * the last ones. Errno values become Failure kinds through one mapping for opening and another for
 * transfers.
 */
#include "platform/posix_files.hpp"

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
#include <vector>

#include "platform/failure.hpp"
#include "platform/write_behind.hpp"

namespace vel2lis {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// Output is written in blocks this large: fewer hand-overs to the thread
// that writes them, while two blocks still fit the processor's cache.
constexpr std::size_t kBlockSize = 256 * 1024;

// Independent of the locale: bytes from 0x80 up pass unchanged, so the bytes of a multi-byte UTF-8
// character are never altered in a key.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), upperAscii);
  return result;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for b and would read past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

bool isDeviceName(std::string_view component) {
  // Only the part before the first dot counts, so "nul.txt" gives "NUL" and is a device; without a
  // dot, find gives npos and the whole component is taken.
  const std::string base = upperCased(component.substr(0, component.find('.')));
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(std::begin(kDevices), std::end(kDevices), base) != std::end(kDevices)) return true;
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 fails the digit test and COM10 the length test.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
         base[3] <= '9';
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

FailureKind openFailure(int error, bool forWriting) {
  switch (error) {
    // An open for writing creates a missing file, so ENOENT there points to a missing directory;
    // when reading, a missing directory and a missing file both end as fileNotFound.
    case ENOENT: return forWriting ? FailureKind::pathNotFound : FailureKind::fileNotFound;
    case ENOTDIR:
    case ELOOP: return FailureKind::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return FailureKind::permissionDenied;
    case EISDIR: return FailureKind::accessError;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT: return FailureKind::tooManyFiles;
    case ENAMETOOLONG: return FailureKind::badFileName;
    case ENXIO:
    case ENODEV: return FailureKind::deviceUnavailable;
    case EIO: return FailureKind::deviceError;
    default: return forWriting ? FailureKind::accessError : FailureKind::fileNotFound;
  }
}

// For errors once a descriptor is open. ENOSPC means diskFull here, whereas openFailure, where no
// new file could be made, reports it as tooManyFiles.
FailureKind transferFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FailureKind::diskFull;
    case EACCES:
    case EPERM: return FailureKind::permissionDenied;
    case EIO: return FailureKind::deviceError;
    default: return FailureKind::accessError;
  }
}

class PosixInputFile final : public InputFile {
 public:
  // Takes ownership of the descriptor, which the destructor closes; copying is deleted so that it
  // is closed once.
  explicit PosixInputFile(int descriptor) : fd_(descriptor) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  // May give fewer bytes than capacity; 0 means the end of the file when capacity is not 0. A read
  // interrupted by a signal before any byte arrived is simply repeated.
  std::size_t read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw Failure(transferFailure(errno));
    }
  }

  void rewind() override { seek(0); }

  void seek(std::int64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw Failure(transferFailure(errno));
  }

  std::int64_t size() override {
    struct stat info {};
    if (::fstat(fd_, &info) < 0) throw Failure(transferFailure(errno));
    return static_cast<std::int64_t>(info.st_size);
  }

 private:
  int fd_;
};

// Bytes gather in one of two blocks. A full block is written behind the
// conversion by a thread that starts with the first full block, so a small
// file is written by close alone. A failed write is reported by the next
// full block or by close, and what was produced after the failed block is
// dropped with it, as if the failure had stopped the conversion there.
class PosixOutputFile final : public OutputFile {
 public:
  explicit PosixOutputFile(int descriptor)
      : fd_(descriptor), filling_(new char[kBlockSize]), spare_(new char[kBlockSize]) {}
  ~PosixOutputFile() override {
    // After close, even one that threw, fd_ is -1 and nothing is left to do here. Otherwise the
    // remaining bytes are still written, but errors are ignored, since a destructor must not
    // throw.
    if (fd_ < 0) return;
    // Dropped with the channel: whatever cannot be stored is lost anyway.
    finishBlocks();
    behind_.reset();
    writeAll(fd_, std::string_view(filling_.get(), used_));
    ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void write(std::string_view bytes) override {
    // Saved now because the loop shortens bytes down to nothing.
    const std::size_t count = bytes.size();
    while (!bytes.empty()) {
      const std::size_t taken = std::min(bytes.size(), kBlockSize - used_);
      std::memcpy(filling_.get() + used_, bytes.data(), taken);
      used_ += taken;
      bytes.remove_prefix(taken);
      // A block is passed on as soon as it is full, so used_ is below kBlockSize between calls and
      // each round has room for at least one byte. From an empty block, 307200 bytes fill one of
      // 262144 and leave 45056 in the next.
      if (used_ == kBlockSize) writeFullBlock();
    }
    // Reached only when no block failed: a call that throws adds nothing to size(), even if part
    // of its bytes was taken.
    written_ += static_cast<std::int64_t>(count);
  }

  std::int64_t size() const noexcept override { return written_; }

  void close() override {
    const int descriptor = fd_;
    // Cleared before anything can fail, so that the destructor does not write or close a second
    // time after a throw.
    fd_ = -1;
    int error = finishBlocks();
    // The writing thread must be gone before the descriptor is closed below, or it could use a
    // number that no longer belongs to this file.
    behind_.reset();
    // The last partial block is written only if the blocks before it succeeded, which keeps the
    // file free of a gap.
    if (error == 0) error = writeAll(descriptor, std::string_view(filling_.get(), used_));
    used_ = 0;
    // EINTR from close is not counted as a failure, and an earlier write error takes precedence
    // over one from close.
    if (::close(descriptor) < 0 && errno != EINTR && error == 0) error = errno;
    if (error != 0) throw Failure(transferFailure(error));
  }

 private:
  void writeFullBlock() {
    const std::string_view block(filling_.get(), used_);
    // Emptied before anything can throw, so after a failure the block is dropped and the next
    // write starts at its beginning.
    used_ = 0;
    // While behind_ is empty no earlier block is pending, so writing in place keeps the order. If
    // no thread can be had, behind_ stays empty and the next full block tries again.
    if (!behind_) {
      try {
        behind_ = std::make_unique<WriteBehind>(fd_);
      } catch (const std::system_error&) {
        // No thread to be had: the block is written here and now.
        if (const int error = writeAll(fd_, block)) throw Failure(transferFailure(error));
        return;
      }
    }
    // The spare block may still be in the middle of being written; only after this wait may the
    // swap below make it the one to fill, or new bytes would overwrite unwritten ones.
    if (const int error = behind_->finish()) throw Failure(transferFailure(error));
    behind_->start(block);
    std::swap(filling_, spare_);
  }

  int finishBlocks() noexcept { return behind_ ? behind_->finish() : 0; }

  // Owned; -1 once close has been called.
  int fd_;
  std::unique_ptr<char[]> filling_;
  std::unique_ptr<char[]> spare_;  // the block being written behind
  std::size_t used_ = 0;
  // Bytes accepted, those still in a block included.
  std::int64_t written_ = 0;
  std::unique_ptr<WriteBehind> behind_;
};

// The entry of a directory that a DOS name component denotes: the exact
// name when it exists, otherwise the first entry in byte order that differs
// only in the case of a to z. Empty when there is none.
std::string matchEntry(const std::string& directory, const std::string& component) {
  struct stat info {};
  const std::string exact = directory + "/" + component;
  // lstat rather than stat, so a symbolic link whose target is missing still counts as an existing
  // entry.
  if (::lstat(exact.c_str(), &info) == 0) return component;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    // Taking the smallest name makes the result independent of the order readdir gives: with
    // "report.txt" and "Report.txt" present, "REPORT.TXT" finds "Report.txt", as 'R' sorts before
    // 'r'. Assigning to best copies the name, which may not outlast the next readdir.
    if (sameIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
  }
  ::closedir(listing);
  return best;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> splitComponents(std::string_view name) {
  std::vector<std::string> components;
  // The name must not be empty, which checkCharacters ensures beforehand. One leading separator is
  // skipped; a doubled or trailing one yields an empty component, which checkNameComponent then
  // rejects.
  std::size_t start = isSeparator(name.front()) ? 1 : 0;
  for (;;) {
    std::size_t stop = start;
    while (stop < name.size() && !isSeparator(name[stop])) ++stop;
    components.emplace_back(name.substr(start, stop - start));
    if (stop == name.size()) break;
    start = stop + 1;
  }
  return components;
}

void checkCharacters(std::string_view name) {
  if (name.empty()) throw Failure(FailureKind::badFileName);
  // Tested before the loop, which would report the colon as a bad name: "A:X" is an unavailable
  // device, "AB:X" a bad file name.
  if (name.size() >= 2 && name[1] == ':') throw Failure(FailureKind::deviceUnavailable);
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The control-character test has to come first, because strchr would find a zero byte at the
    // end of its list. Bytes from 0x80 up are accepted.
    if (byte < 0x20 || byte == 0x7F || std::strchr("<>|\"*?:", c) != nullptr) {
      throw Failure(FailureKind::badFileName);
    }
  }
}

}  // namespace

void checkNameComponent(std::string_view component) {
  // Passed before the next test, which refuses other names that begin with a dot.
  if (component == "." || component == "..") return;
  if (component.empty() || component.front() == '.') throw Failure(FailureKind::badFileName);
  if (isDeviceName(component)) throw Failure(FailureKind::deviceUnavailable);
}

PosixFileSystem::PosixFileSystem(std::string baseDirectory) : base_(std::move(baseDirectory)) {}

ResolvedName PosixFileSystem::resolve(std::string_view dosName) {
  checkCharacters(dosName);
  const std::vector<std::string> components = splitComponents(dosName);
  for (const std::string& component : components) checkNameComponent(component);

  // Empty stands for the root while the path is built, so that adding "/" and an entry gives
  // "/docs" and not "//docs".
  std::string directory = isSeparator(dosName.front()) ? "" : base_;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& component = components[i];
    const std::string entry = (component == "." || component == "..") ? component : matchEntry(directory.empty() ? "/" : directory, component);
    directory += "/" + (entry.empty() ? component : entry);
    // Every component but the last has to be an existing directory.
    if (entry.empty() || !isDirectory(directory)) throw Failure(FailureKind::pathNotFound);
  }
  if (directory.empty()) directory = "/";
  const std::string& last = components.back();
  const std::string entry = (last == "." || last == "..") ? last : matchEntry(directory, last);
  // A last component without a match is kept as typed: a file to be created is no error here, and
  // a missing input is found out on opening.
  const std::string fileName = entry.empty() ? last : entry;

  char real[PATH_MAX];
  // The key is built from the real directory, so different routes to it through links or ".." give
  // equal keys. The last component is not followed if it is a link.
  if (::realpath(directory.c_str(), real) == nullptr) throw Failure(FailureKind::pathNotFound);
  std::string full = real;
  if (full != "/") full += "/";
  full += fileName;
  return ResolvedName{directory + "/" + fileName, upperCased(full)};
}

std::unique_ptr<InputFile> PosixFileSystem::openRead(const ResolvedName& name) { return openReadPath(name.path); }

std::unique_ptr<OutputFile> PosixFileSystem::openWrite(const ResolvedName& name) { return openWritePath(name.path); }

std::unique_ptr<InputFile> openReadPath(const std::string& path) {
  // Non-blocking only while opening, so that a FIFO cannot hang the program.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw Failure(openFailure(errno, false));
  // Owns the descriptor before the checks below, so that each throw closes it.
  auto file = std::make_unique<PosixInputFile>(fd);
  struct stat info {};
  if (::fstat(fd, &info) < 0) throw Failure(FailureKind::accessError);
  if (S_ISDIR(info.st_mode)) throw Failure(FailureKind::accessError, "is a directory");
  if (!S_ISREG(info.st_mode)) throw Failure(FailureKind::deviceUnavailable, "not a regular file");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

std::unique_ptr<OutputFile> openWritePath(const std::string& path) {
  // Existing content is gone as soon as this succeeds. Opening a FIFO that has no reader fails
  // with ENXIO instead of waiting, and becomes deviceUnavailable; later writes block normally, as
  // the flag is taken off again.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) throw Failure(openFailure(errno, true));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixOutputFile>(fd);
}

TemporaryOutput createTemporaryOutput(const std::string& directory) {
  // mkostemp replaces the six X in place, so pattern holds the real path afterwards. Since rename
  // cannot cross file systems, directory should be on that of the final target.
  std::string pattern = (directory.empty() ? std::string(".") : directory) + "/.vel2lis-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw Failure(openFailure(errno, true), "cannot create a file in the output directory");
  // As a file created the ordinary way: read and write for all, less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return TemporaryOutput{pattern, std::make_unique<PosixOutputFile>(fd)};
}

void moveIntoPlace(const std::string& temporary, const std::string& target) {
  // A failure leaves the temporary file where it is; removing it is up to the caller.
  if (::rename(temporary.c_str(), target.c_str()) < 0) {
    throw Failure(openFailure(errno, true), "cannot move the converted file into place");
  }
}

void removeFile(const std::string& path) noexcept { ::unlink(path.c_str()); }

std::string spoolToTemporary(int descriptor, const std::string& directory) {
  TemporaryOutput spool = createTemporaryOutput(directory);
  std::vector<char> buffer(kBufferSize);
  try {
    for (;;) {
      const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Failure(transferFailure(errno), "cannot read standard input");
      if (got == 0) break;
      spool.file->write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // Inside the try block, because a failed write may be told only here and the incomplete file
    // must then be removed too. On success the caller has the file to remove.
    spool.file->close();
  } catch (const Failure&) {
    removeFile(spool.path);
    throw;
  }
  return spool.path;
}

bool copyToDescriptor(const std::string& path, int descriptor) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buffer(kBufferSize);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    std::string_view rest(buffer.data(), static_cast<std::size_t>(got));
    // A write may take only part: of 65536 bytes with 4096 taken, 61440 remain for the next round.
    // A result of 0 counts as failure, which keeps the loop from running forever.
    while (ok && !rest.empty()) {
      const ssize_t put = ::write(descriptor, rest.data(), rest.size());
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      if (ok) rest.remove_prefix(static_cast<std::size_t>(put));
    }
    if (!ok) break;
  }
  ::close(fd);
  return ok;
}

std::string fullPathKey(const std::string& path) {
  const std::filesystem::path given(path);
  std::error_code error;
  // Works for directories that do not exist yet. Only the parent is resolved, so "out.lis" in
  // /home/u gives "/HOME/U/OUT.LIS" even when it is a link; if resolving fails, the parent is used
  // as written.
  std::filesystem::path parent = std::filesystem::weakly_canonical(
      given.has_parent_path() ? given.parent_path() : std::filesystem::path("."), error);
  if (error) parent = given.parent_path();
  return upperCased((parent / given.filename()).string());
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  // stat follows links, so hard and symbolic links to one file are recognised. When a file does
  // not exist or the inodes differ, the keys decide, and "a.txt" and "A.txt" count as one file
  // even where both exist.
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
      first.st_ino == second.st_ino) {
    return true;
  }
  return fullPathKey(a) == fullPathKey(b);
}

ResolvedName PlainFileSystem::resolve(std::string_view name) {
  if (name.empty()) throw Failure(FailureKind::badFileName);
  return ResolvedName{std::string(name), fullPathKey(std::string(name))};
}

std::unique_ptr<InputFile> PlainFileSystem::openRead(const ResolvedName& name) { return openReadPath(name.path); }

std::unique_ptr<OutputFile> PlainFileSystem::openWrite(const ResolvedName& name) { return openWritePath(name.path); }

}  // namespace vel2lis
