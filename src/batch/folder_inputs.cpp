/*
 * Turns a command line argument into the inputs it stands for. A folder's tree is walked depth
 * first into one flat list, where unreadable folders and links to folders sit among the documents
 * as entries of their own. Each entry then becomes a planned input that is converted, refused or
 * skipped, so one bad folder does not end the walk.
 */
#include "batch/folder_inputs.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/directory_tree.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

// Relies on folder ending in a separator and on subfolder being empty or ending in one: the paths
// are formed by plain joining.
void collect(const std::string& folder, const std::string& subfolder, std::vector<FolderDocument>& found) {
  std::string problem;
  const std::string here = folder + subfolder;
  const std::vector<FolderEntry> entries = folderEntries(here, problem);
  if (!problem.empty()) {
    found.push_back(FolderDocument{here, subfolder, problem});
    return;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.kind == FolderEntry::Kind::file && hasDocumentExtension(entry.name)) {
      found.push_back(FolderDocument{here + entry.name, subfolder, ""});
    } else if (entry.kind == FolderEntry::Kind::folder) {
      // From "docs/" with subfolder "a/", the entry "b" is walked as "a/b/"; folder itself stays
      // the same at every depth.
      collect(folder, subfolder + entry.name + folderSeparator(), found);
    } else if (entry.kind == FolderEntry::Kind::folderLink) {
      found.push_back(FolderDocument{here + entry.name, subfolder, "", true});
    }
  }
}

}  // namespace

bool hasDocumentExtension(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 6> kExtensions = {".89T", ".9XT", ".V2T", ".89G", ".9XG", ".V2G"};
  // A bare ".89T" has nothing before its extension and is no document; the test also keeps substr
  // within the name.
  if (name.size() <= 4) return false;
  std::string ending(name.substr(name.size() - 4));
  // toupper is undefined for negative values, which a plain char above 127 can have.
  for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::find(kExtensions.begin(), kExtensions.end(), ending) != kExtensions.end();
}

std::vector<FolderDocument> documentsInFolder(const std::string& folder) {
  std::vector<FolderDocument> found;
  // "docs" and "docs/" give the same paths, without a doubled separator.
  const bool endsWithSeparator = !folder.empty() && (folder.back() == '/' || folder.back() == folderSeparator());
  collect(endsWithSeparator ? folder : folder + folderSeparator(), "", found);
  return found;
}

std::vector<PlannedInput> inputsOfArgument(const std::string& argument, const std::optional<std::string>& outputDir,
                                           bool recursive) {
  // "-" is taken as it stands even if a folder has that name; a path that is missing or is a file
  // also stays a single input.
  if (argument == "-" || directoryStatus(argument) != 0) {
    return {PlannedInput{argument, outputDir, "", std::nullopt, ""}};
  }
  if (!recursive) {
    return {PlannedInput{argument, std::nullopt, "",
                         "is a folder: -r converts the documents in it and in its subfolders", ""}};
  }
  std::vector<PlannedInput> inputs;
  for (const FolderDocument& document : documentsInFolder(argument)) {
    PlannedInput input{document.path, std::nullopt, "", std::nullopt, ""};
    if (document.folderLink) {
      input.skipped = "a link to a folder, not followed";
    } else if (!document.problem.empty()) {
      input.refusal = "the folder cannot be read: " + document.problem;
    } else if (outputDir) {
      input.outputDirectory = pathInDirectory(*outputDir, document.subfolder);
      // With -o out, docs/a/x.89T goes to out/a and must stay within out; a document directly in
      // docs goes to out itself and needs no root.
      if (!document.subfolder.empty()) input.outputRoot = *outputDir;
    }
    inputs.push_back(std::move(input));
  }
  // Nothing to convert is said, as a name that matches nothing would be.
  if (std::all_of(inputs.begin(), inputs.end(), [](const PlannedInput& input) { return !input.skipped.empty(); })) {
    // all_of also holds for an empty list, so a folder with nothing in it and one with only links
    // both come here; an unreadable folder does not, its skipped being empty.
    inputs.push_back(
        {argument, std::nullopt, "", "holds no .89T .9XT .V2T .89G .9XG .V2G file, nor do its subfolders", ""});
  }
  return inputs;
}

}  // namespace vel2lis
