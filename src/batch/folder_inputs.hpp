// The documents of a folder given with -r: every file of its tree whose name
// ends with one of the programs' extensions, in name order (a subfolder's
// documents where its name falls); links to folders are never followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

struct FolderDocument {
  std::string path;  // the folder as given, then the names below it
  std::string subfolder;  // the path between the folder and the file, "" or ending in a separator
  std::string problem;  // a folder of the tree that could not be read: why (path names it)
};

// .89T .9XT .V2T .89G .9XG .V2G, in any case.
bool hasDocumentExtension(std::string_view name) noexcept;
// The documents under folder, and the folders of the tree that cannot be read.
std::vector<FolderDocument> documentsInFolder(const std::string& folder);

}  // namespace vel2lis
