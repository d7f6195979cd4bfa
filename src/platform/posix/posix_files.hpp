// What the POSIX file code shares beyond the neutral declarations.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/files.hpp"

struct stat;

namespace vel2lis {

// Throws Failure unless info is a plain file that may be written.
void refuseUnwritableTarget(const struct stat& info);
// A plain file open on fd, read from offset start on through a copy of the
// descriptor (fd stays the caller's): for standard input read in place and
// for spools that have no name.
std::unique_ptr<InputFile> openReadDescriptor(int fd, std::int64_t start);

}  // namespace vel2lis
