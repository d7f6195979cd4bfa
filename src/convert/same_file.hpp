// The same-file rule of both programs: a file being written must not be one
// that is already open, under any of the names that lead to it.
#pragma once

#include "platform/files.hpp"

namespace vel2lis {

// Two names denote one file when their name keys are equal (the full paths
// with a to z upper-cased: doc.txt and DOC.TXT in one directory), or when
// both lead to one existing file, whatever links lie between. An empty
// identity (a channel that is not open) is no file.
bool sameFile(const FileIdentity& a, const FileIdentity& b) noexcept;

}  // namespace vel2lis
