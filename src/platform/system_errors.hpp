// How the system's error numbers map onto the failure kinds.
#pragma once

#include "base/failure.hpp"

namespace vel2lis {

// A file that could not be opened, for reading or for writing.
FailureKind openFailure(int error, bool forWriting) noexcept;
// A read or write that could not be done.
FailureKind transferFailure(int error) noexcept;

}  // namespace vel2lis
