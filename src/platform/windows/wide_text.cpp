/*
 * Converts text between UTF-8, UTF-16 and code page 437, and prepares paths for the wide system
 * calls. widened and narrowed do the UTF work for everything else here. The one shared state is
 * the table in upperHalf, built on first use and then only read.
 */
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "console/cp437.hpp"

namespace vel2lis {

// The first call only counts the units, the second fills them in. Empty text returns early because
// the system call refuses a length of 0.
std::wstring widened(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int count = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
  return wide;
}

std::string narrowed(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), count, nullptr, nullptr);
  return narrow;
}

namespace {

// The characters of the bytes 0x80 to 0xFF.
const std::array<wchar_t, 128>& upperHalf() {
  // A static local is initialised once even when several threads arrive together.
  static const std::array<wchar_t, 128> characters = [] {
    std::array<wchar_t, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
      table[i] = widened(cp437Glyph(static_cast<unsigned char>(0x80 + i))).front();
    }
    return table;
  }();
  return characters;
}

}  // namespace

char cp437ByteOf(wchar_t character) noexcept {
  if (character < 0x80) return static_cast<char>(character);
  const std::array<wchar_t, 128>& table = upperHalf();
  const auto found = std::find(table.begin(), table.end(), character);
  return found == table.end() ? '?' : static_cast<char>(0x80 + (found - table.begin()));
}

std::string cp437FromUtf16(std::wstring_view utf16) {
  std::string bytes;
  bytes.reserve(utf16.size());
  for (const wchar_t character : utf16) bytes += cp437ByteOf(character);
  return bytes;
}

std::string utf8FromCp437(std::string_view cp437) {
  std::string text;
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += cp437Glyph(byte);
    }
  }
  return text;
}

std::string fullPath(const std::string& path) {
  std::wstring wide = widened(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // Asked with no buffer, the call returns the size needed, terminator included; the second call
  // returns the length without it.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> full(needed + 1);
  const DWORD got = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  return got == 0 ? path : narrowed(std::wstring_view(full.data(), got));
}

std::wstring systemPath(const std::string& path) {
  std::wstring wide = widened(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // 247 units go as they are, 248 get the prefix. A path that already has it must not get it
  // twice.
  if (wide.size() < 248 || wide.starts_with(L"\\\\?\\")) return wide;
  // Long names go through the prefix, which takes only full paths.
  const std::wstring full = widened(fullPath(path));
  // The two leading backslashes give way to the prefix: "\\srv\share\a" becomes
  // "\\?\UNC\srv\share\a".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace vel2lis
