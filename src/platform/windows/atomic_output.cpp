// Files that appear whole or not at all, on Windows: the document is written
// to a temporary file beside its target and moved over it in one step
// (MoveFileExW, replacing and written through) once complete.
#include "platform/atomic_output.hpp"

#include <io.h>
#include <windows.h>

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "platform/dos_names.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system_errors.hpp"
#include "platform/disk_files.hpp"
#include "platform/breaks.hpp"
#include "platform/system_files.hpp"
#include "platform/temporary_names.hpp"
#include "platform/windows/file_handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace vel2lis {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

int lastError() noexcept { return static_cast<int>(::GetLastError()); }

// The pattern with its XXXXXX made six random hexadecimal digits.
std::string withRandomPart(std::string pattern) {
  // One generator for each thread, so that no lock is needed; the process id is mixed into its
  // seed.
  static thread_local std::mt19937 random(std::random_device{}() ^ ::GetCurrentProcessId());
  // The last XXXXXX is the one replaced, so the same letters earlier in a directory's name stay.
  // The pattern must hold one.
  const std::size_t at = pattern.rfind("XXXXXX");
  for (std::size_t i = 0; i < 6; ++i) pattern[at + i] = "0123456789abcdef"[random() % 16];
  return pattern;
}

// A new file of that pattern: its handle, its path in name.
HANDLE createUnique(std::string& name, const std::string& pattern, DWORD flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = withRandomPart(pattern);
    const HANDLE handle =
        ::CreateFileW(systemPath(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW, flags, nullptr);
    // CREATE_NEW fails on a name already taken, and only that failure earns another try. Success
    // or another error returns at once, with GetLastError still telling the caller why.
    if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

const std::string& ourHost() {
  static const std::string host = [] {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    // GetComputerNameA takes the buffer's size in size and leaves the name's length there, without
    // the terminator. If it fails, the tag is made from an empty name.
    return hostTag(::GetComputerNameA(name, &size) ? std::string_view(name, size) : std::string_view());
  }();
  return host;
}

namespace {

// Answers true only when the process has surely ended; in doubt the answer is false, and
// removeIfMakerIsGone leaves the file alone.
bool processIsGone(std::uint64_t processId) noexcept {
  if (processId == 0 || processId > 0xFFFFFFFFu) return false;
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  // OpenProcess gives ERROR_INVALID_PARAMETER for an id that no process has. Another error, such
  // as a denied access, can come from a live process.
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  // An ended process can still be opened while someone holds a handle to it, so the exit code
  // decides.
  const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  ::CloseHandle(process);
  return ended;
}

}  // namespace

std::vector<std::string> temporariesOfThisHost(const std::string& directory) {
  std::vector<std::string> found;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(systemPath(directory + "\\.*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  // A process id means something only on the host that gave it, so the mark includes the host's
  // tag and files of other hosts in a shared directory are passed over.
  const std::string mark = ".vel2lis-" + ourHost() + "-";
  do {
    std::string name = narrowed(entry.cFileName);
    // The search also yields the entries . and .. themselves, which lack the mark.
    if (name.starts_with('.') && name.find(mark) != std::string::npos) found.push_back(std::move(name));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return found;
}

bool removeIfMakerIsGone(const std::string& directory, const std::string& name, std::uint64_t maker) noexcept {
  // The deletion is tried only once the maker is known to be gone, and the result is true only if
  // the file was really deleted.
  return processIsGone(maker) && ::DeleteFileW(systemPath(directory + "\\" + name).c_str());
}

std::uint64_t ourProcessId() noexcept { return ::GetCurrentProcessId(); }

OutputTarget checkOutputTarget(const std::string& outputName) {
  refuseDeviceNames(outputName);
  const DWORD attributes = ::GetFileAttributesW(systemPath(outputName).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    // A target that does not exist yet is fine. A missing directory on the way gives
    // ERROR_PATH_NOT_FOUND instead and is thrown as a failure.
    if (error == ERROR_FILE_NOT_FOUND) return OutputTarget{outputName, std::nullopt};
    throw Failure(openFailure(static_cast<int>(error), true));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Failure(FailureKind::accessError, "is a directory");
  // MoveFileExW does not replace a read-only file, so such a target is refused here rather than at
  // the move.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw Failure(FailureKind::permissionDenied, "permission denied (read-only file)");
  }
  return OutputTarget{outputName, std::nullopt};
}

TemporaryFile::~TemporaryFile() {
  // The file is closed before it is deleted, since an open descriptor can keep the deletion from
  // taking effect. After moveTo the path is empty and nothing is deleted.
  file_.reset();
  if (!path_.empty()) ::DeleteFileW(systemPath(path_).c_str());
}

TemporaryFile TemporaryFile::create(const std::string& directory, const std::string& name, unsigned,
                                    const char* cause) {
  std::string path;
  const HANDLE handle = createUnique(path, directory + "\\" + name, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) throw Failure(openFailure(lastError(), true), cause);
  // Until the object returned below exists, nothing owns the new file, so a failure here has to
  // delete it by its path.
  const int fd = descriptorOver(handle, true);
  if (fd < 0) {
    ::DeleteFileW(systemPath(path).c_str());
    throw Failure(FailureKind::tooManyFiles, cause);
  }
  return TemporaryFile(std::move(path), adoptOutputDescriptor(fd), -1);
}

// A file held open may not be deleted here: a spool always has a name,
// which a later run removes should this one be killed.
TemporaryFile TemporaryFile::privateSpool(const std::string& directory, std::string_view purpose) {
  return namedSpool(directory, purpose);
}

TemporaryFile TemporaryFile::namedSpool(const std::string& directory, std::string_view purpose) {
  return create(directory, temporaryPattern(spoolName(purpose), ourHost(), ::GetCurrentProcessId()), 0,
                "cannot create a temporary file");
}

std::unique_ptr<InputFile> TemporaryFile::openForReading() const { return openReadPath(path_); }

bool TemporaryFile::copyTo(int descriptor) const { return copyToDescriptor(path_, descriptor); }

StandardInputDocument::StandardInputDocument(const std::string& spoolDirectory) {
  // Descriptor 0 is spooled as the object is built; open() then reads the spool by its path, so it
  // can be called more than once.
  spool_.emplace(spoolDescriptor(0, spoolDirectory));
}

std::unique_ptr<InputFile> StandardInputDocument::open() const { return spool_->openForReading(); }

void TemporaryFile::moveTo(const std::string& target) {
  file_.reset();
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy, so
  // the temporary file has to be on the target's volume.
  const std::wstring from = systemPath(path_);
  const bool moved =
      ::MoveFileExW(from.c_str(), systemPath(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  // The error is taken before DeleteFileW, which may replace it.
  const int error = moved ? 0 : lastError();
  if (!moved) ::DeleteFileW(from.c_str());
  // Cleared on both ways out: the name is now either moved or deleted, and the destructor must not
  // delete it again.
  path_.clear();
  if (!moved) throw Failure(openFailure(error, true), "cannot move the converted file into place");
}

void refuseFailedSpoolRead() {
  // A break can itself end a waiting read with an error, so it is looked for first and reported as
  // a break, not as a failed read.
  if (const int signal = pendingBreakSignal()) throw BreakRequest(signal);
  throw Failure(transferFailure(lastError()), "cannot read standard input");
}

int openNamelessFile(const std::string& directory) noexcept {
  std::string path;
  // The system deletes this file when its last handle closes, even if the process is killed, so
  // the path is not kept.
  const HANDLE handle = createUnique(path, directory + "\\vel2lis-batch-held-XXXXXX",
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return descriptorOver(handle, true);
}

bool truncateDescriptor(int descriptor, std::int64_t size) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  LARGE_INTEGER to{};
  to.QuadPart = size;
  // SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved first. It
  // stays at size afterwards.
  return ::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
}

// A result of false may come after part of the file has been written to the descriptor.
bool copyToDescriptor(const std::string& path, int descriptor) {
  // Sharing for writing lets the file be opened while the descriptor that wrote it is still open.
  const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::vector<char> buffer(kBufferSize);
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    // A read that succeeds with no bytes is the end of the file.
    if (got == 0) break;
    if (writeAll(descriptor, std::string_view(buffer.data(), got)) != 0) {
      ok = false;
      break;
    }
  }
  ::CloseHandle(handle);
  return ok;
}

void makeParentDirectories(const std::string& path) {
  const std::string parent = directoryOf(path);
  const std::string full = fullPath(parent);
  // The root (a drive, or a share's two names) is never made.
  const std::size_t share = full.starts_with("\\\\") ? full.find('\\', full.find('\\', 2) + 1) : 2;
  // The index of the backslash that ends the root: 2 for C:\a\b, 14 for \\server\share\a. A share
  // with nothing after it is all root.
  const std::size_t root = share == std::string::npos ? full.size() : share;
  for (std::size_t slash = full.find('\\', root + 1);; slash = full.find('\\', slash + 1)) {
    const std::string directory = slash == std::string::npos ? full : full.substr(0, slash);
    if (directory.size() > root + 1 && !::CreateDirectoryW(systemPath(directory).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      throw Failure(openFailure(lastError(), true), "cannot create the output's directory");
    }
    if (slash == std::string::npos) break;
  }
  // ERROR_ALREADY_EXISTS also comes when a plain file has the name, so the result is looked at
  // once more.
  const DWORD attributes = ::GetFileAttributesW(systemPath(parent).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw Failure(FailureKind::pathNotFound, "the output's directory is not a directory");
  }
}

namespace {

// The final path of what exists at path, links and junctions followed, upper
// cased as names compare here; nothing when it cannot be opened.
std::optional<std::string> finalPath(const std::string& path) {
  // Access 0 asks only for the file's attributes, not its contents, and FILE_FLAG_BACKUP_SEMANTICS
  // is what lets a directory be opened.
  const HANDLE handle =
      ::CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring buffer(32768, L'\0');
  const DWORD got = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  ::CloseHandle(handle);
  // A length not below the buffer's size means that the path did not fit.
  if (got == 0 || got >= buffer.size()) return std::nullopt;
  buffer.resize(got);
  return upperCased(narrowed(buffer));
}

}  // namespace

void refuseOutsideOf(const std::string& root, const std::string& path) {
  const std::optional<std::string> rootFinal = finalPath(root);
  if (!rootFinal) throw Failure(openFailure(lastError(), true));
  std::string existing = fullPath(path);
  std::optional<std::string> resolved = finalPath(existing);
  // The output need not exist yet, so names are cut from the end until an ancestor can be opened;
  // that ancestor's final path stands for the output.
  while (!resolved) {
    const std::size_t slash = existing.find_last_of('\\');
    if (slash == std::string::npos || slash + 1 == existing.size()) throw Failure(openFailure(lastError(), true));
    existing.resize(slash);
    resolved = finalPath(existing);
  }
  const bool itself = existing.size() == fullPath(path).size();
  // With a root ending in \OUT, \OUT\A is inside, while \OUT2 shares the beginning but has no
  // backslash next and is outside. The root itself counts only as an ancestor of the output, not
  // as the output.
  const bool inside = resolved->starts_with(*rootFinal) &&
                      (resolved->size() == rootFinal->size() ? !itself : (*resolved)[rootFinal->size()] == '\\');
  if (!inside) {
    throw Failure(FailureKind::accessError, "the output would lie outside the directory of the group's outputs");
  }
}

std::string temporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD got = ::GetTempPathW(MAX_PATH + 2, buffer);
  std::string directory = got == 0 ? std::string(".") : narrowed(std::wstring_view(buffer, got));
  while (directory.size() > 3 && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
  return directory;
}

}  // namespace vel2lis
