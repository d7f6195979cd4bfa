// The documents of a folder given with -r: every file of its tree whose name
// ends with one of the programs' extensions, in name order (a subfolder's
// documents where its name falls); links to folders are never followed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

struct FolderDocument {
  std::string path;  // the folder as given, then the names below it
  std::string subfolder;  // the path between the folder and the file, "" or ending in a separator
  std::string problem;  // a folder of the tree that could not be read: why (path names it)
  bool folderLink = false;  // a link to a folder, named only to say it is not followed
};

// .89T .9XT .V2T .89G .9XG .V2G, in any case.
bool hasDocumentExtension(std::string_view name) noexcept;
// The documents under folder, the folders of the tree that cannot be read
// and its links to folders.
std::vector<FolderDocument> documentsInFolder(const std::string& folder);

// An input of the run, as a command line argument stands for one or many.
struct PlannedInput {
  std::string path;
  std::optional<std::string> outputDirectory;  // none: beside the input
  // The directory the output must stay within once its folders are made:
  // set when they lie below -o's.
  std::string outputRoot;
  std::optional<std::string> refusal;  // a folder without -r, a folder that cannot be read
  std::string skipped;  // why it is not converted, for -v: a link to a folder
};
// What an argument stands for: itself, or with recursive, when it names a
// folder, each document of its tree, its output in the same subfolder under
// outputDir when that is given.
std::vector<PlannedInput> inputsOfArgument(const std::string& argument, const std::optional<std::string>& outputDir,
                                           bool recursive);

}  // namespace vel2lis
