// UTF-8, as the program carries names and text, to and from the UTF-16 the
// Windows API takes, and the error codes of that API.
#pragma once

#include <string>
#include <string_view>

namespace vel2lis {

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view utf16);
// A path for the wide file calls: separators made backslashes and, for a
// full path, the \\?\ prefix that lifts the 260-character limit.
std::wstring systemPath(const std::string& path);
// The full path of a name, as the system resolves it ("." and ".." gone).
std::string fullPath(const std::string& path);

}  // namespace vel2lis
