#include "platform/atomic_output.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "platform/system_errors.hpp"
#include "platform/disk_files.hpp"
#include "platform/posix/posix_files.hpp"
#include "platform/breaks.hpp"
#include "platform/write_behind.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system_files.hpp"
#include "platform/temporary_names.hpp"

namespace vel2lis {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::string& ourHost() {
  static const std::string host = [] {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) < 0) return hostTag("");
    return hostTag(name);
  }();
  return host;
}

std::vector<std::string> temporariesOfThisHost(const std::string& directory) {
  std::vector<std::string> found;
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return found;
  const std::string mark = ".vel2lis-" + ourHost() + "-";
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with('.') && name.find(mark) != std::string_view::npos) found.emplace_back(name);
  }
  ::closedir(entries);
  return found;
}

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kStandardInputDescriptor = 0;

constexpr std::size_t kRandomLength = 6;  // the "XXXXXX" that ends a pattern

// The process id names every temporary: asked of the system once, and
// again in a child made by fork.
std::atomic<pid_t> knownProcessId{0};
const int kForgottenInChildren =
    ::pthread_atfork(nullptr, nullptr, [] { knownProcessId.store(0, std::memory_order_relaxed); });

bool processIsGone(std::uint64_t processId) noexcept {
  if (processId == 0 || processId > static_cast<std::uint64_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(processId), 0) < 0 && errno == ESRCH;
}

// The plain file a link leads to, as a path: the rename then replaces the
// file and leaves the link as it was.
std::string linkTarget(const std::string& link) {
  char real[PATH_MAX];
  if (::realpath(link.c_str(), real) == nullptr) {
    throw Failure(FailureKind::pathNotFound, "the output name is a link that leads nowhere");
  }
  return real;
}

// Letters and digits for the pattern's last six X, from a generator of
// each thread's own, seeded by the system once.
void drawRandomPart(std::string& pattern) noexcept {
  static constexpr std::string_view kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::uint64_t state = [] {
    std::random_device system;
    return (static_cast<std::uint64_t>(system()) << 32) ^ system();
  }();
  state += 0x9E3779B97F4A7C15u;  // splitmix64
  std::uint64_t bits = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  for (std::size_t i = pattern.size() - kRandomLength; i < pattern.size(); ++i) {
    pattern[i] = kSymbols[bits % kSymbols.size()];
    bits /= kSymbols.size();
  }
}

// Makes a new file of the pattern's name, its last six X drawn at random,
// in the directory as opened, with mode as the system gives it to a new
// file (less the umask, or as the directory's default ACL says), or set
// exactly when exact. -1 with errno set when none can be made.
int createExclusively(int directoryFd, std::string& pattern, std::size_t nameStart, unsigned mode,
                      bool exact) noexcept {
  constexpr int kAttempts = 1000;
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    drawRandomPart(pattern);
    fd = ::openat(directoryFd, pattern.c_str() + nameStart, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                  static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd >= 0 && exact) ::fchmod(fd, static_cast<mode_t>(mode));
  return fd;
}

// A private file in directory that never has a name; -1 where the file
// system cannot make one.
int openUnnamed(const std::string& directory) noexcept {
#ifdef O_TMPFILE
  return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  return -1;
#endif
}

}  // namespace

std::uint64_t ourProcessId() noexcept {
  pid_t id = knownProcessId.load(std::memory_order_relaxed);
  if (id == 0) {
    id = ::getpid();
    knownProcessId.store(id, std::memory_order_relaxed);
  }
  return static_cast<std::uint64_t>(id);
}

OutputTarget checkOutputTarget(const std::string& outputName) {
  struct stat info {};
  if (::lstat(outputName.c_str(), &info) < 0) {
    if (errno == ENOENT) return OutputTarget{outputName, std::nullopt};
    throw Failure(openFailure(errno, true));
  }
  std::string path = outputName;
  if (S_ISLNK(info.st_mode)) {
    path = linkTarget(outputName);
    if (::stat(path.c_str(), &info) < 0) throw Failure(openFailure(errno, true));
    if (!S_ISREG(info.st_mode))
      throw Failure(FailureKind::deviceUnavailable, "the output name is a link to something other than a plain file");
  }
  refuseUnwritableTarget(info);
  if (::access(path.c_str(), W_OK) < 0) throw Failure(FailureKind::permissionDenied);
  return OutputTarget{path, static_cast<unsigned>(info.st_mode & 07777)};
}

TemporaryFile::~TemporaryFile() {
  file_.reset();
  // The name found in place: a destructor has no memory to ask for.
  if (!path_.empty()) ::unlinkat(directory_, path_.c_str() + path_.rfind('/') + 1, 0);
  if (directory_ >= 0) ::close(directory_);
  if (readable_ >= 0) ::close(readable_);
}

// The file is made, renamed and removed through its directory as it was
// opened: should the directory be moved or replaced by a link meanwhile,
// the file still ends where it was made, and is never left behind.
TemporaryFile TemporaryFile::create(const std::string& directory, const std::string& name, unsigned mode,
                                    const char* cause) {
  std::string pattern = directory + "/" + name;
  const int directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) throw Failure(openFailure(errno, true), cause);
  const bool exact = mode != kModeOfANewFile;
  const int fd = createExclusively(directoryFd, pattern, directory.size() + 1, exact ? mode : 0666u, exact);
  if (fd < 0) {
    const int error = errno;
    ::close(directoryFd);
    throw Failure(openFailure(error, true), cause);
  }
  try {
    return TemporaryFile(std::move(pattern), adoptOutputDescriptor(fd), directoryFd);
  } catch (...) {  // out of memory: the file made is not left behind
    ::unlinkat(directoryFd, pattern.c_str() + pattern.rfind('/') + 1, 0);
    ::close(fd);
    ::close(directoryFd);
    throw;
  }
}

constexpr const char* kSpoolFailure = "cannot create a temporary file";

TemporaryFile TemporaryFile::privateSpool(const std::string& directory, std::string_view purpose) {
  const int fd = openUnnamed(directory);
  if (fd < 0) return namedSpool(directory, purpose);
  TemporaryFile spool({}, nullptr, -1);
  spool.readable_ = fd;  // closed with the spool from here on
  const int writing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (writing < 0) throw Failure(openFailure(errno, true), kSpoolFailure);
  try {
    spool.file_ = adoptOutputDescriptor(writing);
  } catch (...) {
    ::close(writing);
    throw;
  }
  return spool;
}

TemporaryFile TemporaryFile::namedSpool(const std::string& directory, std::string_view purpose) {
  TemporaryFile spool =
      create(directory, temporaryPattern(spoolName(purpose), ourHost(), ourProcessId()), 0600, kSpoolFailure);
  spool.keepReadable();
  return spool;
}

// Opened anew by its name, as made in its directory.
void TemporaryFile::keepReadable() {
  readable_ = ::openat(directory_, path_.c_str() + path_.rfind('/') + 1, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (readable_ < 0) throw Failure(openFailure(errno, false), kSpoolFailure);
}

std::unique_ptr<InputFile> TemporaryFile::openForReading() const { return openReadDescriptor(readable_, 0); }

bool TemporaryFile::copyTo(int descriptor) const {
  std::vector<char> buffer(kBufferSize);
  for (std::int64_t offset = 0;;) {
    const ssize_t got = readAtRetrying(readable_, buffer.data(), buffer.size(), offset);
    if (got <= 0) return got == 0;
    if (writeAll(descriptor, std::string_view(buffer.data(), static_cast<std::size_t>(got))) != 0) return false;
    offset += got;
  }
}

// The target lies in the temporary file's directory: the rename is made
// there, as the directory was opened.
void TemporaryFile::moveTo(const std::string& target) {
  file_.reset();
  const std::string name = baseNameOf(path_);
  const int error =
      fileCalls().renameat(directory_, name.c_str(), directory_, baseNameOf(target).c_str()) < 0 ? errno : 0;
  if (error != 0) ::unlinkat(directory_, name.c_str(), 0);
  path_.clear();
  if (error != 0) throw Failure(openFailure(error, true), "cannot move the converted file into place");
}

void refuseFailedSpoolRead() {
  if (errno == EAGAIN) return;
  throw Failure(transferFailure(errno), "cannot read standard input");
}

StandardInputDocument::StandardInputDocument(const std::string& spoolDirectory) {
  struct stat info {};
  const off_t at = ::lseek(kStandardInputDescriptor, 0, SEEK_CUR);
  if (::fstat(kStandardInputDescriptor, &info) == 0 && S_ISREG(info.st_mode) && at >= 0) {
    start_ = static_cast<std::int64_t>(at);
    return;
  }
  spool_.emplace(spoolDescriptor(kStandardInputDescriptor, spoolDirectory));
}

std::unique_ptr<InputFile> StandardInputDocument::open() const {
  return spool_ ? spool_->openForReading() : openReadDescriptor(kStandardInputDescriptor, start_);
}

// Where the file system cannot make a file without a name, it is named for
// the moment between its creation and its removal, as a spool is.
int openNamelessFile(const std::string& directory) noexcept {
  if (const int nameless = openUnnamed(directory); nameless >= 0) return nameless;
  try {
    std::string pattern = directory + "/" + temporaryPattern(spoolName("held"), ourHost(), ourProcessId());
    const int fd = createExclusively(AT_FDCWD, pattern, 0, 0600, true);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

bool truncateDescriptor(int descriptor, std::int64_t size) noexcept {
  return ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

bool copyToDescriptor(const std::string& path, int descriptor) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buffer(kBufferSize);
  bool ok = true;
  for (;;) {
    const ssize_t got = readRetrying(fd, buffer.data(), buffer.size());
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (writeAll(descriptor, std::string_view(buffer.data(), static_cast<std::size_t>(got))) != 0) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

void makeParentDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (::mkdir(directory.c_str(), 0777) == 0 || errno == EEXIST) continue;
    throw Failure(openFailure(errno, true), "cannot create the output's directory");
  }
  const std::string parent = directoryOf(path);
  struct stat info {};
  if (::stat(parent.c_str(), &info) < 0 || !S_ISDIR(info.st_mode)) {
    throw Failure(FailureKind::pathNotFound, "the output's directory is not a directory");
  }
}

// The nearest part of path that exists is resolved, links followed: what
// does not exist yet will be made inside it.
void refuseOutsideOf(const std::string& root, const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(root.c_str(), real) == nullptr) throw Failure(openFailure(errno, true));
  const std::string rootReal = std::string(real) == "/" ? "" : real;
  std::string existing = path;
  while (::realpath(existing.c_str(), real) == nullptr) {
    if (errno != ENOENT || existing.find('/') == std::string::npos) throw Failure(openFailure(errno, true));
    existing = directoryOf(existing);
  }
  const std::string_view resolved = real;
  const bool inside = resolved.starts_with(rootReal) &&
                      (resolved.size() == rootReal.size() ? existing != path : resolved[rootReal.size()] == '/');
  if (!inside) {
    throw Failure(FailureKind::accessError, "the output would lie outside the directory of the group's outputs");
  }
}

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return (dir != nullptr && *dir != '\0') ? dir : "/tmp";
}

bool removeIfMakerIsGone(const std::string& directory, const std::string& name, std::uint64_t maker) noexcept {
  return processIsGone(maker) && ::unlink((directory + "/" + name).c_str()) == 0;
}

}  // namespace vel2lis
