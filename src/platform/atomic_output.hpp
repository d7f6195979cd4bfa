// Files that appear whole or not at all: a converted document is written to
// a temporary file beside its target and renamed over it once complete, so
// a failure, a break or a full disk never leaves half a document in place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace vel2lis {

// Where a converted document goes.
struct OutputTarget {
  std::string path;  // the output name, or the plain file a link there leads to
  std::optional<unsigned> mode;  // the permission bits of the file it replaces
};

// Looks at what stands at the output name: nothing, a plain file that may be
// written, or a link to one. Throws Failure naming the cause for anything
// else (a directory, a FIFO, a device, a read-only file, a dangling link).
OutputTarget checkOutputTarget(const std::string& outputName);

// A file of its own, removed when dropped unless it was moved into place.
class TemporaryFile {
 public:
  // ".NAME.vel2lis-XXXXXX" beside the target, with the target's permissions
  // (or those of a new file).
  static TemporaryFile besideTarget(const OutputTarget& target);
  // A file in directory readable by its owner only, for bytes read back
  // later: without a name from its creation where the system allows, so
  // that a run killed meanwhile leaves nothing; otherwise named like an
  // output's temporary, for PURPOSE ("..vel2lis-batch-PURPOSE.vel2lis-HOST-
  // PID-XXXXXX"), so that a later run removes it once this one has ended.
  static TemporaryFile privateSpool(const std::string& directory, std::string_view purpose);
  // The same, named whatever the system allows.
  static TemporaryFile namedSpool(const std::string& directory, std::string_view purpose);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Empty for a spool without a name.
  const std::string& path() const noexcept { return path_; }
  // A reader of the file from its start (once the file taken was closed).
  std::unique_ptr<InputFile> openForReading() const;
  // Copies the file to a descriptor; false when a read or write fails.
  bool copyTo(int descriptor) const;
  // The open file to write through; once taken, the caller closes it.
  std::unique_ptr<OutputFile> takeFile() noexcept { return std::move(file_); }
  // Renames the file, in one step, over target, which lies in the same
  // directory; the file is removed if that fails.
  void moveTo(const std::string& target);

 private:
  TemporaryFile(std::string path, std::unique_ptr<OutputFile> file, int directory);
  static TemporaryFile create(const std::string& directory, const std::string& name, unsigned mode, const char* cause);
  void keepReadable();
  std::string path_;
  std::unique_ptr<OutputFile> file_;
  int directory_ = -1;  // the directory the file was made in, as it was opened
  int readable_ = -1;  // a spool's own descriptor, to read it back by
};

// Standard input as a document. Read where it lies when it is a plain file
// (from where its offset stands); otherwise copied first, whole, into a
// private spool in spoolDirectory (a break while waiting for bytes throws
// BreakRequest, the spool removed then and on any failure).
class StandardInputDocument {
 public:
  explicit StandardInputDocument(const std::string& spoolDirectory);
  // A reader of the document of its own, from its start.
  std::unique_ptr<InputFile> open() const;

 private:
  std::optional<TemporaryFile> spool_;
  std::int64_t start_ = 0;  // read in place: where the document starts
};

// Everything a descriptor delivers, in a private spool in directory. A break (Ctrl-C, SIGTERM, SIGHUP) while waiting
// for bytes throws BreakRequest; the spool is removed then, and on any failure.
TemporaryFile spoolDescriptor(int descriptor, const std::string& directory);
// A private file in directory that has no name: it is gone as soon as its
// descriptor is closed, however the program ends (where the file system
// makes no file without a name, one is named for an instant, as a named
// spool is). -1 when none can be made.
int openNamelessFile(const std::string& directory) noexcept;
// Cuts an open file back to size bytes; false when it cannot.
bool truncateDescriptor(int descriptor, std::int64_t size) noexcept;
// Copies a file to a descriptor; false when a read or write fails.
bool copyToDescriptor(const std::string& path, int descriptor);
// Creates the directories a path's file lies in, where they do not exist.
// Throws Failure when one cannot be made or is not a directory.
void makeParentDirectories(const std::string& path);
// Throws Failure when path, through whatever links its existing part
// holds, would lie outside root.
void refuseOutsideOf(const std::string& root, const std::string& path);
// TMPDIR, or /tmp.
std::string temporaryDirectory();

// A temporary of an output that a run of this host left behind when it was
// killed: its process no longer exists.
struct StaleTemporary {
  std::string name;
  std::uint64_t processId = 0;
};
// Removes the stale temporaries of the output at targetPath and gives those
// it removed. Each directory is looked through once per run, at its first
// output; a temporary whose process still runs, or made on another host,
// is never touched.
std::vector<StaleTemporary> removeStaleTemporaries(const std::string& targetPath);
// Removes the named spools (see privateSpool and openNamelessFile) that
// runs of this host left in directory when they were killed, and gives
// those it removed.
std::vector<StaleTemporary> removeStaleSpools(const std::string& directory);

}  // namespace vel2lis
