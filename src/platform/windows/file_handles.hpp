// What the Windows file code shares: handles opened by UTF-8 path, their
// keys, and the one check that a name denotes no device.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/files.hpp"
#include "platform/system_files.hpp"

namespace vel2lis {

// Throws Failure (device unavailable) when a component of the path is a
// device name (CON, NUL, AUX, PRN, COM1-9, LPT1-9, any extension).
void refuseDeviceNames(const std::string& path);
// The volume serial number and the file index: the same for every name and
// link of one file.
std::optional<FileKey> keyOfHandle(HANDLE handle) noexcept;
// A descriptor of the C runtime over the handle, which it then owns; -1
// (the handle closed) when none can be had.
int descriptorOver(HANDLE handle, bool forWriting) noexcept;
// Ends a console read that waits for a line, from a break's thread: the
// read fails with ERROR_OPERATION_ABORTED.
void cancelConsoleRead() noexcept;

}  // namespace vel2lis
