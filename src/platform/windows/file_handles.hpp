// What the Windows file code shares: handles opened by UTF-8 path, their
// keys, and the one check that a name denotes no device.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "platform/system_files.hpp"

namespace vel2lis {

// The device a name stands for on Windows, upper-cased ("NUL" for
// "nul.txt" or "Nul "), empty for a file's name: CON, NUL, AUX, PRN,
// COM1-9, LPT1-9 (and with a superscript 1 to 3), CONIN$ and CONOUT$, in
// any case, with any extension and spaces before it.
std::string deviceNamed(std::string_view name);
// Throws Failure (device unavailable) when a component of the path is a
// device's name.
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
