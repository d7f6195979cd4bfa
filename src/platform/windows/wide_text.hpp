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
// Names as the interactive program takes them, in code page 437 as DOS
// had them: a character the code page lacks becomes "?", which no name may
// hold, and the bytes below 0x20 and 0x7F stay control bytes.
char cp437ByteOf(wchar_t character) noexcept;
std::string cp437FromUtf16(std::wstring_view utf16);
std::string utf8FromCp437(std::string_view cp437);
// The full path of a name, as the system resolves it ("." and ".." gone).
std::string fullPath(const std::string& path);

}  // namespace vel2lis
