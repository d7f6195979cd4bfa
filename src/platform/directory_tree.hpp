// Folders as the batch program meets them: an output folder made with every
// missing level, and a folder's entries read one level at a time, links
// left unfollowed, in the order the system's own listings show names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

// The levels of path that were made, outermost first, or why one could not
// be: a level that is a file, a link that leads nowhere, a parent that may
// not be written. New levels get the permissions the umask (or the parent's
// default ACL) leaves; existing ones, and links to folders, are used as they
// are.
struct MadeDirectories {
  std::vector<std::string> created;
  std::string failedLevel;  // the level that stopped the making, if one did
  std::optional<std::string> problem;  // what is wrong with it, in words
};
MadeDirectories makeDirectories(const std::string& path);

// One entry of a folder: a folder of its own, a link to a folder (or a
// junction), a plain file or a link to one, or something else (a device, a
// link that leads nowhere).
struct FolderEntry {
  enum class Kind { folder, folderLink, file, other };
  std::string name;
  Kind kind = Kind::other;
  bool isLink = false;
};
// The entries of a folder, "." and ".." left out, in listing order; nothing
// when it cannot be read, with the reason in problem.
std::vector<FolderEntry> folderEntries(const std::string& path, std::string& problem);
// Whether name a comes before name b in a listing: byte order on POSIX; on
// Windows the case-blind order its own listings show.
bool listedBefore(std::string_view a, std::string_view b) noexcept;

// The separator the system writes between a folder and its entries: "/",
// or "\\" on Windows.
char folderSeparator() noexcept;

// What ends a document typed at the terminal: "Ctrl-D", or on Windows
// "Ctrl-Z then Enter".
std::string_view endOfInputKeys() noexcept;

}  // namespace vel2lis
