// What the POSIX file code shares beyond the neutral declarations.
#pragma once

struct stat;

namespace vel2lis {

// Throws Failure unless info is a plain file that may be written.
void refuseUnwritableTarget(const struct stat& info);

}  // namespace vel2lis
