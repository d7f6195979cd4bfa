/*
 * Turns a FailureKind into fixed English wording, in general or for a screen that could not be
 * written. Failure falls back on the first wording when it has no detail, and ScreenFailure passes
 * the second as its detail. Both are string literals, so an exception can keep the bare pointer
 * without owning or freeing it.
 */
#include "base/failure.hpp"

namespace vel2lis {

const char* failureKindName(FailureKind kind) noexcept {
  switch (kind) {
    case FailureKind::alreadyOpen: return "file already open";
    case FailureKind::badFileName: return "bad file name";
    case FailureKind::deviceUnavailable: return "device unavailable";
    case FailureKind::pathNotFound: return "path not found";
    case FailureKind::permissionDenied: return "permission denied";
    case FailureKind::accessError: return "path or file access error";
    case FailureKind::fileNotFound: return "file not found";
    case FailureKind::tooManyFiles: return "too many files";
    case FailureKind::inputPastEnd: return "input past end of file";
    case FailureKind::diskFull: return "disk full";
    case FailureKind::deviceError: return "device error";
    case FailureKind::invalidArgument: return "invalid argument";
    case FailureKind::outOfStringStorage: return "out of string storage";
    case FailureKind::typeMismatch: return "type mismatch";
  }
  // With no default label above, a compiler can warn of a kind that lacks a case.
  return "unknown failure";
}

const char* screenFailureDetail(FailureKind kind) noexcept {
  switch (kind) {
    case FailureKind::diskFull: return "the screen (standard output) could not be written: disk full";
    case FailureKind::permissionDenied: return "the screen (standard output) could not be written: permission denied";
    case FailureKind::deviceError: return "the screen (standard output) could not be written: device error";
    case FailureKind::accessError:
      return "the screen (standard output) could not be written: path or file access error";
    // Other kinds, such as fileNotFound, get the general sentence without a cause.
    default: return "the screen (standard output) could not be written";
  }
}

}  // namespace vel2lis
