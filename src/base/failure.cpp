/*
 * Maps each failure kind to a fixed phrase, which Failure gives as what() and as detail() when it
 * was thrown without a text of its own. The phrases are string literals, so the pointers stay
 * valid and nothing is allocated.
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
  // Reached only by a value outside the enumeration; callers never get null.
  return "unknown failure";
}

}  // namespace vel2lis
