// DOS names, and plain paths, on a Windows file system. Names are UTF-8
// within the program and UTF-16 at the system; the disk itself ignores the
// case of names, so a DOS name needs no matching against directory entries.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "platform/dos_names.hpp"
#include "platform/system_errors.hpp"
#include "platform/disk_files.hpp"
#include "platform/block_output.hpp"
#include "platform/windows/file_handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace vel2lis {

namespace {

// Call it right after the call that failed: a later system call on the same thread may replace the
// code.
int lastError() noexcept { return static_cast<int>(::GetLastError()); }

// Owns the handle and closes it when destroyed, hence no copies. read, seek and rewind share the
// handle's single file position.
class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle) : handle_(handle), opened_(stamp()) {}
  ~WindowsInputFile() override { ::CloseHandle(handle_); }
  WindowsInputFile(const WindowsInputFile&) = delete;
  WindowsInputFile& operator=(const WindowsInputFile&) = delete;

  // Returns 0 at the end of the file and may return less than capacity. A request is capped at 1
  // GiB because the system takes a 32-bit count, which a larger size_t could overflow.
  std::size_t read(char* buffer, std::size_t capacity) override {
    DWORD got = 0;
    const auto part = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (!::ReadFile(handle_, buffer, part, &got, nullptr)) throw Failure(transferFailure(lastError()));
    return got;
  }

  void rewind() override { seek(0); }

  void seek(std::int64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) throw Failure(transferFailure(lastError()));
  }

  std::int64_t size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) throw Failure(transferFailure(lastError()));
    return size.QuadPart;
  }

  std::optional<FileKey> key() const noexcept override { return keyOfHandle(handle_); }

  // If the file could be queried at opening but no longer can, stamp() gives size -1, which no
  // real file has, and the file counts as changed.
  bool changedSinceOpened() override { return stamp() != opened_; }

 private:
  // The size and the time of last write, in the system's 100 ns steps.
  struct Stamp {
    std::int64_t size = -1;
    std::uint64_t written = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  Stamp stamp() const noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle_, &info)) return Stamp{};
    // Each half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
    // high part of 1 and a low part of 5 give 4294967301.
    return Stamp{
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime};
  }

  // Must stay declared before opened_: members are initialised in this order, and stamp() reads
  // handle_ to fill opened_.
  HANDLE handle_;
  Stamp opened_;
};

// Only a disk file has buffers to flush: pipes, consoles and devices refuse
// the call.
int flushAndClose(int descriptor, bool written) noexcept {
  // The handle is only borrowed from the descriptor. _close ends both, so there must be no
  // CloseHandle here.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  int error = 0;
  // The code is taken before _close runs, which could replace it.
  if (written && ::GetFileType(handle) == FILE_TYPE_DISK && !::FlushFileBuffers(handle)) error = lastError();
  ::_close(descriptor);
  return error;
}

// The key is asked for once, when the file is opened or adopted, and kept, so key() does not need
// the handle.
class WindowsOutputFile final : public BlockOutputFile {
 public:
  WindowsOutputFile(int descriptor, std::optional<FileKey> key, bool cutsBack)
      : BlockOutputFile(descriptor, cutsBack, kClosing), key_(key) {}
  std::optional<FileKey> key() const noexcept override { return key_; }

 private:
  // Two ways to end a descriptor: the first can flush and report an error, the second only closes
  // and reports nothing.
  static constexpr Closing kClosing{flushAndClose, [](int fd) noexcept { ::_close(fd); }};

  std::optional<FileKey> key_;
};

// Only a file on a disk is a document or an output: never a directory or a
// device.
void refuseAllButDiskFiles(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) throw Failure(FailureKind::deviceUnavailable, "not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Failure(FailureKind::accessError, "is a directory");
  }
}

// A directory, or (when writing) a file with the read-only attribute, is
// refused before it is opened.
void refuseByAttributes(const std::string& path, bool forWriting) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  // A name that is not there passes: a writing open may be about to create it, and a failed
  // reading open reports it by its own error.
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Failure(FailureKind::accessError, "is a directory");
  if (forWriting && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw Failure(FailureKind::permissionDenied, "permission denied (read-only file)");
  }
}

// A drive ("C:") or a UNC share ("\\server\share") at the start of a name:
// its length, 0 when there is none.
std::size_t rootLength(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && upperAscii(name[0]) >= 'A' && upperAscii(name[0]) <= 'Z') return 2;
  if (name.size() < 3 || !isNameSeparator(name[0]) || !isNameSeparator(name[1])) return 0;
  std::size_t at = 2;
  for (int part = 0; part < 2; ++part) {
    while (at < name.size() && !isNameSeparator(name[at])) ++at;
    // Only the separator between server and share is stepped over.
    if (part == 0 && at < name.size()) ++at;
  }
  return at;
}

std::string backslashed(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Other programs may write, rename or delete the file while it is open, so an input can change
// under its reader; changedSinceOpened() is there to tell. Failure is INVALID_HANDLE_VALUE, not
// null.
HANDLE openHandle(const std::string& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(systemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string deviceNamed(std::string_view name) {
  // The first dot counts, not the last: "nul.tar.gz" is cut to "nul".
  std::string_view base = name.substr(0, name.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  const std::string upper = upperCased(base);
  static constexpr std::string_view kNamed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(std::begin(kNamed), std::end(kNamed), upper) != std::end(kNamed)) return upper;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return {};
  // Exactly one digit from 1 to 9 must follow: "COM1" is a device, while "COM", "COM0" and "COM10"
  // are names for files.
  const std::string_view number = std::string_view(upper).substr(3);
  // The superscripts are U+00B9, U+00B2 and U+00B3, in UTF-8.
  const bool numbered = (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
                        number == "\xC2\xB2" || number == "\xC2\xB3";
  return numbered ? upper : std::string();
}

// Every component is checked, not just the last, so "C:\aux\a.txt" is refused. The root is left
// out, so a server or share may bear such a name.
void refuseDeviceNames(const std::string& path) {
  const std::size_t root = rootLength(path);
  for (const std::string& component : splitNameComponents(std::string_view(path).substr(root))) {
    if (!deviceNamed(component).empty()) throw Failure(FailureKind::deviceUnavailable);
  }
}

std::optional<FileKey> keyOfHandle(HANDLE handle) noexcept {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileKey{info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Binary mode keeps the C runtime from translating line ends. After success the handle is closed
// through the descriptor only.
int descriptorOver(HANDLE handle, bool forWriting) noexcept {
  const int fd =
      ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (forWriting ? _O_WRONLY : _O_RDONLY));
  // The handle is already gone when -1 is returned, so callers just throw and must not close it
  // again.
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // A separator at the very start is kept: "\a" gives "\" rather than an empty name.
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Turns a code page 437 name into a UTF-8 path and an identity to compare it by, without opening
// anything. The checks run on the original bytes, before conversion, and skip the drive or share.
ResolvedName DiskFileSystem::resolve(std::string_view dosName) {
  if (dosName.empty()) throw Failure(FailureKind::badFileName);
  const std::size_t root = rootLength(dosName);
  const std::string_view rest = dosName.substr(root);
  checkNameCharacters(rest);
  for (const std::string& component : splitNameComponents(rest)) checkNameComponent(component);
  std::string path = utf8FromCp437(dosName);
  // Only a plain relative name is put under base_: with base "C:\work", "DOC\A.TXT" becomes
  // "C:\work\DOC\A.TXT", while "C:A.TXT" and "\A.TXT" stay as they are. The base is joined after
  // the conversion, so it is not converted itself.
  if (root == 0 && !isNameSeparator(dosName.front()) && base_ != ".") path = base_ + "\\" + path;
  path = backslashed(path);
  return ResolvedName{path, sameFileName(path)};
}

std::unique_ptr<InputFile> openReadPath(const std::string& path) {
  // This must come before the open, which would otherwise reach the device itself.
  refuseDeviceNames(path);
  const HANDLE handle = openHandle(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    // The system refuses to open a directory this way with the same "access denied" as a protected
    // file; the attributes tell the two apart.
    refuseByAttributes(path, false);
    throw Failure(openFailure(lastError(), false));
  }
  // The object takes the handle before the next check, so that a throw there still closes it.
  auto file = std::make_unique<WindowsInputFile>(handle);
  refuseAllButDiskFiles(handle);
  return file;
}

// Here nothing empties the file, and cutsBack is true. The two opens below empty it themselves, by
// CREATE_ALWAYS or SetEndOfFile, and pass false.
std::unique_ptr<OutputFile> adoptOutputDescriptor(int fd) {
  return std::make_unique<WindowsOutputFile>(fd, keyOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))), true);
}

std::unique_ptr<OutputFile> openWritePath(const std::string& path) {
  // CREATE_ALWAYS empties an existing file as it opens it, so no later step can spare the old
  // content.
  const HANDLE handle = openHandle(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) throw Failure(openFailure(lastError(), true));
  const int fd = descriptorOver(handle, true);
  if (fd < 0) throw Failure(FailureKind::tooManyFiles);
  return std::make_unique<WindowsOutputFile>(fd, keyOfHandle(handle), false);
}

// The order protects an existing file: names and attributes are checked first, the open keeps the
// content, and only after the disk check and vet have passed is the file emptied.
std::unique_ptr<OutputFile> openVettedWrite(const ResolvedName& name, const FileSystem::WriteVetting& vet) {
  refuseDeviceNames(name.path);
  refuseByAttributes(name.path, true);
  // Not cut back yet: the file is looked at first.
  const HANDLE handle = openHandle(name.path, GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) throw Failure(openFailure(lastError(), true));
  const int fd = descriptorOver(handle, true);
  if (fd < 0) throw Failure(FailureKind::tooManyFiles);
  auto file = std::make_unique<WindowsOutputFile>(fd, keyOfHandle(handle), false);
  refuseAllButDiskFiles(handle);
  // vet gets both the identity by name and the key by file, since two different names can lead to
  // one file. If it throws, the old content is still there.
  vet(FileIdentity{name.identity, file->key()});
  // Cuts the file at the current position, which is still 0 as nothing has been written: 5000 old
  // bytes become none.
  if (!::SetEndOfFile(handle)) throw Failure(transferFailure(lastError()));
  return file;
}

// Compares by text, so it also works for a file that does not exist yet: in "C:\w", "x\..\a.txt"
// gives "C:\W\A.TXT". Links to one file still differ here; their FileKey is the same.
std::string sameFileName(const std::string& path) { return upperCased(fullPath(path)); }

// Gives a key for disk files only, so a pipe, a console or a bad descriptor yields nothing;
// keyOfDescriptor leaves out the test of the type.
std::optional<FileKey> keyOfPlainDescriptor(int fd) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  return keyOfHandle(handle);
}

std::optional<FileKey> keyOfDescriptor(int fd) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return keyOfHandle(handle);
}

std::optional<FileKey> keyOfPath(const std::string& path) noexcept {
  // Access 0 asks for neither reading nor writing, which is enough to query the file.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened too.
  const HANDLE handle =
      ::CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // The key is copied out before the handle closes.
  std::optional<FileKey> key = keyOfHandle(handle);
  ::CloseHandle(handle);
  return key;
}

}  // namespace vel2lis
