/*
 * Makes a folder path level by level and lists a folder's entries sorted by name. Neither throws
 * for a failed system call: makeDirectories returns the reason in problem with the level that
 * failed, and folderEntries fills its problem argument and returns an empty list. unusableLevel
 * decides whether a level that already exists will do.
 */
#include "platform/directory_tree.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vel2lis {

namespace {

// Why an existing level cannot hold the folder, or nothing when it can.
std::optional<std::string> unusableLevel(const std::string& level) {
  struct stat info {};
  if (::stat(level.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    return "is not a folder";
  }
  // The lstat below may overwrite errno, so the reason stat failed is kept first.
  const int error = errno;
  if (::lstat(level.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return "is a link that leads nowhere";
  return std::string("cannot be used: ") + std::strerror(error);
}

}  // namespace

MadeDirectories makeDirectories(const std::string& path) {
  MadeDirectories made;
  // The search starts at 1 so that a leading slash is no level: "/a/b" gives "/a", then "/a/b".
  std::size_t end = path.find('/', 1);
  for (;; end = path.find('/', end + 1)) {
    // "a//b" and a trailing "/" name no level of their own.
    if (end != std::string::npos && (end == 0 || path[end - 1] == '/')) continue;
    const std::string level = path.substr(0, end);
    if (::mkdir(level.c_str(), 0777) == 0) {
      // Levels made before a later failure stay on disk and in created, outermost first.
      made.created.push_back(level);
    } else if (errno != EEXIST) {
      made.problem = std::string("cannot be made: ") + std::strerror(errno);
    } else {
      made.problem = unusableLevel(level);
    }
    if (made.problem) {
      made.failedLevel = level;
      return made;
    }
    if (end == std::string::npos || end + 1 >= path.size()) break;
  }
  return made;
}

std::vector<FolderEntry> folderEntries(const std::string& path, std::string& problem) {
  std::vector<FolderEntry> entries;
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    problem = std::strerror(errno);
    return entries;
  }
  const std::string prefix = path.ends_with('/') ? path : path + "/";
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry found{name, FolderEntry::Kind::other, false};
    struct stat info {};
    if (::lstat((prefix + name).c_str(), &info) == 0) {
      found.isLink = S_ISLNK(info.st_mode);
      // A link is judged by its target; when that cannot be reached, mode 0 passes neither test
      // below and the entry stays other with isLink set.
      if (found.isLink && ::stat((prefix + name).c_str(), &info) != 0) info.st_mode = 0;
      if (S_ISREG(info.st_mode)) found.kind = FolderEntry::Kind::file;
      if (S_ISDIR(info.st_mode)) found.kind = found.isLink ? FolderEntry::Kind::folderLink : FolderEntry::Kind::folder;
    }
    entries.push_back(std::move(found));
  }
  ::closedir(folder);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return listedBefore(a.name, b.name); });
  return entries;
}

// Compares by unsigned byte, so "Z" comes before "a".
bool listedBefore(std::string_view a, std::string_view b) noexcept { return a < b; }

char folderSeparator() noexcept { return '/'; }

std::string_view endOfInputKeys() noexcept { return "Ctrl-D"; }

}  // namespace vel2lis
