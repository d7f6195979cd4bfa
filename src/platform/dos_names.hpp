// The rules of DOS names, apart from any file system: which names are valid,
// which denote devices, how they split into components and compare.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

char upperAscii(char c) noexcept;
// a to z upper-cased; every other byte as it is.
std::string upperCased(std::string_view text);
bool sameIgnoringCase(std::string_view a, std::string_view b) noexcept;
bool isNameSeparator(char c) noexcept;
// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension.
bool isDeviceName(std::string_view component);

// Throws Failure: bad file name for an empty name or a byte no DOS name may
// hold, device unavailable for a drive letter.
void checkNameCharacters(std::string_view name);
// Checks one component of a DOS name; throws Failure for a bad name or a
// device name. "." and ".." pass.
void checkNameComponent(std::string_view component);
// The components between separators; a leading separator starts no component.
std::vector<std::string> splitNameComponents(std::string_view name);

}  // namespace vel2lis
