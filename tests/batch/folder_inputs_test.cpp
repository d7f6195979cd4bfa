// The documents -r finds in a tree.
#include "batch/folder_inputs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/directory_tree.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

TEST(FolderInputs, TheSixExtensionsInAnyCase) {
  // A name that is nothing but an extension is no document, and neither is one whose extension
  // sits on a folder: "dir.89T/x" ends in "x". Names shorter than an extension, down to the empty
  // one, must be refused too.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"a.89T", true}, {"a.9XT", true},   {"a.V2T", true}, {"a.89G", true}, {"a.9XG", true},      {"a.V2G", true},
      {"b.89t", true}, {"b.9xG", true},   {"b.v2t", true}, {".89T", false}, {"a.TXT", false},     {"a.89S", false},
      {"a.89", false}, {"a.89TX", false}, {"a89T", false}, {"", false},     {"dir.89T/x", false}, {"LIVRE.89Tg", false},
  };
  for (const auto& [name, taken] : cases) EXPECT_EQ(hasDocumentExtension(name), taken) << name;
}

TEST(FolderInputs, TheTreeInNameOrderWithEachDocumentsSubfolder) {
  TempDir dir;
  const char separator = folderSeparator();
  for (const char* name : {"top/b.89t", "top/a/x.89T", "top/c.txt", "top/a/deeper/y.V2G", "top/B.9XT", "top/e/"}) {
    // "top/e/" ends in a slash, so its parent path is the folder itself: it is created and left
    // empty, and must add nothing to the list.
    std::filesystem::create_directories(dir.file(name).parent_path());
    if (!std::string_view(name).ends_with('/')) dir.write(name, "x");
  }
  const std::u8string root = dir.file("top").u8string();
  const std::string folder(root.begin(), root.end());
  // A separator at the end of the folder given must not be doubled in the paths: folder.size() + 1
  // cuts the folder and one separator, so a second one would stay in front of the name and fail
  // the comparison.
  for (const std::string& given : {folder, folder + separator}) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const FolderDocument& document : documentsInFolder(given)) {
      EXPECT_EQ(document.problem, "") << document.path;
      found.emplace_back(document.path.substr(folder.size() + 1), document.subfolder);
    }
    const std::string a = std::string("a") + separator;
    const std::string deeper = a + "deeper" + separator;
    // A subfolder's documents where its name falls: "deeper" before "x.89T".
    // Byte order puts "B.9XT" first on POSIX; Windows lists it after "a" and "b.89t".
    std::vector<std::pair<std::string, std::string>> expected = {
        {deeper + "y.V2G", deeper}, {a + "x.89T", a}, {"b.89t", ""}};
    expected.insert(separator == '/' ? expected.begin() : expected.end(), {"B.9XT", ""});
    EXPECT_EQ(found, expected) << given;
  }
}

}  // namespace
}  // namespace vel2lis
