/*
 * Maps errno values to the program's FailureKind: openFailure for errors of opening a file,
 * transferFailure for those of reading, writing or examining an open one. Both give an answer for
 * any value, since default catches the rest.
 */
#include "platform/system_errors.hpp"

#include <cerrno>

namespace vel2lis {

FailureKind openFailure(int error, bool forWriting) noexcept {
  switch (error) {
    // Opening for writing creates a missing file, so ENOENT then means a folder on the way is
    // missing.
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

FailureKind transferFailure(int error) noexcept {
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

}  // namespace vel2lis
