// The plan's identities, each directory resolved once, against those made
// by resolving every path whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/name_keys.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

#ifdef _WIN32
constexpr bool kSymbolicLinks = false;  // wine makes none
#else
constexpr bool kSymbolicLinks = true;
#endif

void expectSameIdentity(const FileIdentity& got, const FileIdentity& wanted, const std::string& path) {
  EXPECT_EQ(got.name, wanted.name) << path;
  EXPECT_EQ(got.file.has_value(), wanted.file.has_value()) << path;
  if (got.file && wanted.file) {
    EXPECT_EQ(*got.file, *wanted.file) << path;
  }
}

// Names one after the other, so that most meet a directory already known:
// through a link, "..", doubled separators, a missing file or directory,
// names the system may rewrite, and the current directory.
TEST(NameKeys, GiveWhatResolvingEachPathWholeGives) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("docs/sub"));
  for (const char* name : {"docs/a.89T", "docs/b.89T", "docs/sub/c.89T"}) dir.write(name, "text");
  if (kSymbolicLinks) std::filesystem::create_directory_symlink("docs", dir.file("linked"));
  const std::string root = dir.path().string() + "/";
  const std::string relative = std::filesystem::relative(dir.path()).string() + "/";
  std::vector<std::string> paths = {root + "docs/a.89T",
                                    root + "docs/b.89T",
                                    root + "docs/B.89T",
                                    root + "docs/A.TXT",
                                    root + "docs/sub/c.89T",
                                    root + "docs/sub/../a.89T",
                                    root + "docs//b.89T",
                                    root + "docs/x.89T.",
                                    root + "docs/\xC3\xA9.89T",
                                    root + "missing/a.TXT",
                                    root + "docs/.hidden.89T",
                                    root + "docs/..",
                                    relative + "docs/a.89T",
                                    relative + "docs/A.TXT",
                                    "a.TXT",
                                    "./a.TXT"};
  if (kSymbolicLinks) {
    paths.push_back(root + "linked/a.89T");
    paths.push_back(root + "linked/sub/c.89T");
  }
  NameKeys keys;
  for (const std::string& path : paths) expectSameIdentity(keys.identify(path), identifyPath(path), path);
  // Asked again, from the directories now known.
  for (const std::string& path : paths) expectSameIdentity(keys.identify(path), identifyPath(path), path);
}

// A link and the directory it leads to are one directory: the same file by
// either name, and other files of the same name elsewhere are not.
TEST(NameKeys, OneFileByTwoDirectoriesAndTwoFilesOfOneName) {
  if (!kSymbolicLinks) GTEST_SKIP() << "POSIX only: a directory link needs a symbolic link, which wine does not make";
  TempDir dir;
  std::filesystem::create_directories(dir.file("one"));
  std::filesystem::create_directories(dir.file("two"));
  dir.write("one/a.89T", "1");
  dir.write("two/a.89T", "2");
  std::filesystem::create_directory_symlink("one", dir.file("link"));
  NameKeys keys;
  const FileIdentity first = keys.identify(dir.file("one/a.89T").string());
  EXPECT_EQ(keys.identify(dir.file("link/a.89T").string()).name, first.name);
  EXPECT_EQ(keys.identify(dir.file("link/A.89t").string()).name, first.name);
  EXPECT_NE(keys.identify(dir.file("two/a.89T").string()).name, first.name);
}

}  // namespace
}  // namespace vel2lis
