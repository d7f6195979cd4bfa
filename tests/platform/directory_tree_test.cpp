// Output folders made level by level, and folders read one level at a time
// in the order listings show them, on both systems.
#include "platform/directory_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

#ifdef _WIN32
// A constant rather than more #ifdefs, so an expectation can choose by system inside an expression
// and both choices are compiled everywhere.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// In C++20 u8string() holds char8_t, which doesn't convert to std::string, so the units are copied
// one by one. path.string() would not do: on Windows it needn't give UTF-8.
std::string u8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST(MakeDirectories, EveryMissingLevelOutermostFirst) {
  struct Case {
    const char* label;
    std::string below;  // the path under the test's folder
    // Full text of each level, outermost first; a level that was there before the call is left
    // out.
    std::vector<std::string> made;  // the levels made, under it
  };
  // The levels are prefixes of the path as written: "d//e" gives "d" and then "d//e" with both
  // separators kept, and the empty name between them is no level. Likewise the end of "t/u/" adds
  // no third one.
  const Case cases[] = {
      {"three new levels", "a/b/c", {"a", "a/b", "a/b/c"}},
      {"the first exists", "kept/b", {"kept/b"}},
      {"a separator at the end", "t/u/", {"t", "t/u"}},
      {"a separator twice", "d//e", {"d", "d//e"}},
      {"all there already", "kept", {}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that "kept" is the one level that can exist beforehand.
    TempDir dir;
    std::filesystem::create_directory(dir.file("kept"));
    // Joined with "/" on both systems, since the levels are compared as text and not as paths.
    const std::string root = u8(dir.path()) + "/";
    const MadeDirectories made = makeDirectories(root + c.below);
    EXPECT_FALSE(made.problem) << c.label << ": " << made.problem.value_or("");
    std::vector<std::string> expected;
    for (const std::string& level : c.made) expected.push_back(root + level);
    EXPECT_EQ(made.created, expected) << c.label;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(c.below))) << c.label;
  }
}

// The level reported is the first that is not a folder, however much of the path follows:
// "file/x/y" stops at "file", and "made/file/z" at "made/file".
TEST(MakeDirectories, AFileOnTheWayStopsItThere) {
  TempDir dir;
  dir.write("file", "x");
  std::filesystem::create_directory(dir.file("made"));
  const std::string root = u8(dir.path()) + "/";
  dir.write("made/file", "y");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"file", "file"}, {"file/x/y", "file"}, {"made/file", "made/file"}, {"made/file/z", "made/file"}};
  for (const auto& [below, stopping] : cases) {
    const MadeDirectories made = makeDirectories(root + below);
    EXPECT_EQ(made.problem.value_or(""), "is not a folder") << below;
    EXPECT_EQ(made.failedLevel, root + stopping) << below;
    // Holds for the "made/..." cases too, because "made" was there before the call.
    EXPECT_TRUE(made.created.empty()) << below;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("file/x")));
}

TEST(FolderEntries, FoldersAndFilesInListingOrder) {
  TempDir dir;
  // No two names differ in case alone: a case-blind file system would take them for one file.
  for (const char* name : {"b", "B2", "a1", "C", "a"}) dir.write(name, "x");
  std::filesystem::create_directory(dir.file("sub"));
  std::string problem;
  const std::vector<FolderEntry> entries = folderEntries(u8(dir.path()), problem);
  EXPECT_EQ(problem, "");
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) {
    names.push_back(entry.name);
    EXPECT_EQ(entry.kind, entry.name == "sub" ? FolderEntry::Kind::folder : FolderEntry::Kind::file) << entry.name;
    EXPECT_FALSE(entry.isLink) << entry.name;
  }
  // Byte order on POSIX; the case-blind order of the system's own listings on Windows.
  const std::vector<std::string> expected = kWindows ? std::vector<std::string>{"a", "a1", "b", "B2", "C", "sub"}
                                                     : std::vector<std::string>{"B2", "C", "a", "a1", "b", "sub"};
  EXPECT_EQ(names, expected);
  // problem is still empty here from the listing that succeeded, so the text found next must come
  // from this call.
  EXPECT_TRUE(folderEntries(u8(dir.file("missing")), problem).empty());
  EXPECT_NE(problem, "");
}

// Names equal but for case still need an order, or neither would come first: "A" (65) goes before
// "a" (97) on both systems.
TEST(FolderEntries, ListedBeforeIsAStrictOrder) {
  const std::vector<std::pair<std::string, std::string>> before = {
      {"a", "b"}, {"a", "a1"}, {"", "a"}, {"A", "a"}, {"livre.89T", "livre.89t"}};
  for (const auto& [first, second] : before) {
    EXPECT_TRUE(listedBefore(first, second)) << first << " " << second;
    EXPECT_FALSE(listedBefore(second, first)) << first << " " << second;
  }
  EXPECT_FALSE(listedBefore("same", "same"));
  // Only Windows folds the case: "B" before "a" by bytes, after it there.
  EXPECT_EQ(listedBefore("B", "a"), !kWindows);
  // By bytes "_" (95) comes before "b" (98). Folded to capitals, "B" (66) comes before "_", so
  // this also pins which way the case is folded.
  EXPECT_EQ(listedBefore("a_", "ab"), !kWindows);  // "_" lies between the capitals and the small letters
}

#ifndef _WIN32
TEST(FolderEntries, LinksAreToldAndNeverTakenForFolders) {
  TempDir dir;
  dir.write("file", "x");
  std::filesystem::create_directory(dir.file("folder"));
  // A relative target is resolved from the link's own folder, not from the working directory.
  std::filesystem::create_directory_symlink("folder", dir.file("to-folder"));
  std::filesystem::create_symlink("file", dir.file("to-file"));
  std::filesystem::create_symlink("nowhere", dir.file("dangling"));
  std::string problem;
  std::vector<std::tuple<std::string, FolderEntry::Kind, bool>> seen;
  for (const FolderEntry& entry : folderEntries(u8(dir.path()), problem)) {
    seen.emplace_back(entry.name, entry.kind, entry.isLink);
  }
  using Kind = FolderEntry::Kind;
  // A link to a file has the file's kind and is told by isLink alone; one to a folder has a kind
  // of its own, so code looking for Kind::folder passes it by. The vector also checks the listing
  // order.
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, Kind, bool>>{{"dangling", Kind::other, true},
                                                                    {"file", Kind::file, false},
                                                                    {"folder", Kind::folder, false},
                                                                    {"to-file", Kind::file, true},
                                                                    {"to-folder", Kind::folderLink, true}}));
}
#endif

}  // namespace
}  // namespace vel2lis
