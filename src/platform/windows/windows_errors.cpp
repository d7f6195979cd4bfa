// On Windows the platform's error numbers are the system's error codes
// (GetLastError), mapped onto the same failure kinds as the POSIX ones.
#include <windows.h>

#include "platform/system_errors.hpp"

namespace vel2lis {

// Takes a GetLastError code, not an errno value. The same code can mean different things by
// direction: the writing opens create a missing file, so "not found" can then only concern the
// path, while for reading it is the file itself.
FailureKind openFailure(int error, bool forWriting) noexcept {
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND: return forWriting ? FailureKind::pathNotFound : FailureKind::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY: return FailureKind::pathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FailureKind::permissionDenied;
    // A full disk at opening is reported as tooManyFiles; once the file is open, transferFailure
    // turns the same code into diskFull.
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FailureKind::tooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME: return FailureKind::badFileName;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST: return FailureKind::deviceUnavailable;
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return FailureKind::deviceError;
    default: return forWriting ? FailureKind::accessError : FailureKind::fileNotFound;
  }
}

// For failures after a successful open, such as reading, seeking, flushing or cutting a file.
// Codes about names and paths have no case here and fall to accessError.
FailureKind transferFailure(int error) noexcept {
  switch (static_cast<DWORD>(error)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return FailureKind::diskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return FailureKind::permissionDenied;
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return FailureKind::deviceError;
    default: return FailureKind::accessError;
  }
}

}  // namespace vel2lis
