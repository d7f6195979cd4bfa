// Byte-oriented files under DOS names. Names are carried onto a
// case-sensitive file system: "\" and "/" both separate directories, and each
// component matches an existing entry regardless of the case of a to z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vel2lis {

// What the system knows a file by, whatever names and links lead to it.
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileKey&, const FileKey&) = default;
};

// What the same-file rule compares: the name key (the full path with a to z
// upper-cased) and, for a file that exists, its key.
struct FileIdentity {
  std::string name;
  std::optional<FileKey> file;
  bool empty() const noexcept { return name.empty() && !file; }
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to capacity bytes; returns 0 only at the physical end.
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
  virtual void rewind() = 0;
  virtual std::int64_t size() = 0;
  // The next read starts at offset (from 0).
  virtual void seek(std::int64_t offset) = 0;
  // The file's key, when it has one (files held in memory have none).
  virtual std::optional<FileKey> key() const noexcept { return std::nullopt; }
  // Whether the file was cut short, grown or written since it was opened
  // (its size, or the time of last change of its contents or of its inode,
  // differ): what was read of it may
  // then be no one version of the document.
  virtual bool changedSinceOpened() { return false; }
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Buffered; a failure to store bytes may surface on a later write or at
  // close. Throws Failure (disk full, device error).
  virtual void write(std::string_view bytes) = 0;
  // Every byte written so far, buffered ones included.
  virtual std::int64_t size() const noexcept = 0;
  // A file that keeps blocks of its own lends the free part of the current
  // one, so that a writer can put its bytes there once instead of having
  // them copied in: empty when the file lends none. The room stays valid
  // until the next call on the file; a writer fills all of it but its last
  // byte at most, as a TextSink does.
  virtual std::span<char> freeRoom() noexcept { return {}; }
  // Takes the first count bytes of the room last lent as written.
  virtual void filled(std::size_t /*count*/) {}
  // Writes the pending bytes and closes. Throws Failure; the file is closed
  // whether or not the pending bytes could be stored.
  virtual void close() = 0;
  virtual std::optional<FileKey> key() const noexcept { return std::nullopt; }
  // Where the output of the document line with this number (0 for the
  // title line) ends in the file, told before the bytes that hold it. A
  // file that is told cuts itself back to whole lines when it fails.
  virtual void lineEndsAt(std::int64_t /*lineNumber*/, std::int64_t /*offset*/) noexcept {}
  // After a failure to store bytes, in a file told where lines end: the
  // last document line it holds whole (0 for the title line, -1 for none),
  // the file being cut back after it, so that it holds exactly the lines
  // up to it.
  virtual std::optional<std::int64_t> lastLineKept() const noexcept { return std::nullopt; }
};

// An output file kept in a string owned by the caller.
class StringOutputFile final : public OutputFile {
 public:
  explicit StringOutputFile(std::string& target) : target_(target) {}
  void write(std::string_view bytes) override { target_ += bytes; }
  std::int64_t size() const noexcept override { return static_cast<std::int64_t>(target_.size()); }
  void close() override {}

 private:
  std::string& target_;
};

// A name after it has been checked and matched against the file system.
struct ResolvedName {
  std::string path;  // the path to open on this system
  std::string identity;  // full path with a to z upper-cased: the same-file key
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Checks a DOS name and finds the file it denotes. Throws Failure: bad file
  // name, device unavailable, path not found. A missing last component is no
  // failure here; opening it for reading fails later.
  virtual ResolvedName resolve(std::string_view dosName) = 0;
  virtual std::unique_ptr<InputFile> openRead(const ResolvedName& name) = 0;
  // Opens the file for writing and shows its identity (links followed) to
  // vet, which throws to refuse it; only then creates the file or replaces
  // the contents of the existing one, so a refused file is left untouched.
  // Throws Failure; anything but a plain file (a directory, FIFO or device)
  // is refused, and so is a read-only file (permission denied).
  using WriteVetting = std::function<void(const FileIdentity&)>;
  virtual std::unique_ptr<OutputFile> openWrite(const ResolvedName& name, const WriteVetting& vet) = 0;
};

}  // namespace vel2lis
