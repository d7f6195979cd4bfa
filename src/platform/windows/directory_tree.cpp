/*
 * Makes a folder together with its missing parents, and lists what a folder holds. makeDirectories
 * starts past the path's root, tries one level after another and stops at the first that fails;
 * folderEntries runs a single search and sorts the result with listedBefore. Paths come in as
 * UTF-8 and reach the system through systemPath, and names come back through narrowed. What the
 * system refuses is handed back as text from errorText, and nothing is kept between calls.
 */
#include "platform/directory_tree.hpp"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "platform/windows/wide_text.hpp"

namespace vel2lis {

namespace {

bool isSeparator(char c) noexcept { return c == '\\' || c == '/'; }

// Where the first level that could be made begins: past a drive ("C:",
// "C:\"), a share's two names ("\\server\share\") or a leading separator.
std::size_t firstLevelStart(const std::string& path) noexcept {
  // In "\\srv\share\a" the second separator after the opening pair is at index 11, so 12 is
  // returned, and neither server nor share is taken for a folder to make.
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    std::size_t separators = 0;
    for (std::size_t i = 2; i < path.size(); ++i) {
      if (isSeparator(path[i]) && ++separators == 2) return i + 1;
    }
    return path.size();
  }
  std::size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  if (start < path.size() && isSeparator(path[start])) ++start;
  return start;
}

std::string errorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD got =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A code the system has no text for gives "error" and its number. narrowed makes a copy, so the
  // buffer FormatMessageW allocated can be freed next.
  std::string text = got == 0 ? "error " + std::to_string(error) : narrowed(std::wstring_view(buffer, got));
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return text;
}

// Why an existing level cannot hold the folder, or nothing when it can.
std::optional<std::string> unusableLevel(const std::string& level) {
  // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so the attributes decide.
  const DWORD attributes = ::GetFileAttributesW(systemPath(level).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "cannot be used: " + errorText(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "is not a folder";
  return std::nullopt;
}

}  // namespace

MadeDirectories makeDirectories(const std::string& path) {
  MadeDirectories made;
  for (std::size_t end = firstLevelStart(path);; ++end) {
    // For "C:\a\b" end stops at 4, then at 6: the levels are "C:\a" and "C:\a\b".
    end = std::min(path.find_first_of("\\/", end), path.size());
    // A separator right after another ends no level, so "a\\b" does not try "a\".
    if (end > 0 && (end == path.size() || !isSeparator(path[end - 1]))) {
      const std::string level = path.substr(0, end);
      if (::CreateDirectoryW(systemPath(level).c_str(), nullptr)) {
        made.created.push_back(level);
      } else if (const DWORD error = ::GetLastError(); error != ERROR_ALREADY_EXISTS) {
        made.problem = "cannot be made: " + errorText(error);
      } else {
        made.problem = unusableLevel(level);
      }
      if (made.problem) {
        // The levels made before this one stay on the disk and in created.
        made.failedLevel = level;
        return made;
      }
    }
    if (end + 1 >= path.size()) break;
  }
  return made;
}

std::vector<FolderEntry> folderEntries(const std::string& path, std::string& problem) {
  std::vector<FolderEntry> entries;
  // An empty path searches "*", the current folder.
  const std::string pattern = path.empty() || isSeparator(path.back()) ? path + "*" : path + "\\*";
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(systemPath(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    problem = errorText(::GetLastError());
    return entries;
  }
  do {
    const std::string name = narrowed(found.cFileName);
    if (name == "." || name == "..") continue;
    const DWORD attributes = found.dwFileAttributes;
    // A link to a file keeps Kind::file; only isLink tells it apart.
    FolderEntry entry{name, FolderEntry::Kind::file, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
    // A junction or a link to a folder is listed as a folder too: never followed.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.kind = entry.isLink ? FolderEntry::Kind::folderLink : FolderEntry::Kind::folder;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      entry.kind = FolderEntry::Kind::other;
    }
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return listedBefore(a.name, b.name); });
  return entries;
}

// Letters a to z compare as their capitals, as listings show names here;
// names equal but for case keep byte order between them.
bool listedBefore(std::string_view a, std::string_view b) noexcept {
  const auto folded = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  const auto mismatch =
      std::mismatch(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return folded(x) == folded(y); });
  // One name ran out first: "AB" comes before "abc" by length, while "A" and "a" are told apart by
  // their bytes.
  if (mismatch.first == a.end() || mismatch.second == b.end()) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }
  return static_cast<unsigned char>(folded(*mismatch.first)) < static_cast<unsigned char>(folded(*mismatch.second));
}

char folderSeparator() noexcept { return '\\'; }

// Enter is needed because a console hands its bytes over only at a line's end.
std::string_view endOfInputKeys() noexcept { return "Ctrl-Z then Enter"; }

}  // namespace vel2lis
