// The batch program's files: inputs opened by their plain paths with no
// name key, and a file written by name still vetted under its full one.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/failure.hpp"
#include "batch/batch_files.hpp"
#include "failure_of.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::failureOf;
using testkit::TempDir;

std::string readAll(InputFile& file) {
  std::string bytes(64, '\0');
  bytes.resize(file.read(bytes.data(), bytes.size()));
  return bytes;
}

TEST(BatchFiles, InputsOpenByTheirPathsAndOnlyPlainFiles) {
  TempDir dir;
  dir.write("book.89T", "some text");
  BatchFiles files;
  const ResolvedName name = files.resolve(dir.file("book.89T").string());
  EXPECT_EQ(name.path, dir.file("book.89T").string());
  EXPECT_TRUE(name.identity.empty());
  EXPECT_EQ(readAll(*files.openRead(name)), "some text");
  EXPECT_EQ(failureOf([&] { files.resolve(""); }), FailureKind::badFileName);
  EXPECT_EQ(failureOf([&] { files.openRead(files.resolve(dir.path().string())); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { files.openRead(files.resolve(dir.file("missing.89T").string())); }),
            FailureKind::fileNotFound);
}

// The vetting sees the name key of the file as if resolved in full, so that
// a file the run holds open is recognised under any of its names; a refused
// file is left as it was.
TEST(BatchFiles, AFileWrittenByNameIsVettedUnderItsFullIdentity) {
  TempDir dir;
  dir.write("OUT.TXT", "kept");
  BatchFiles files;
  const std::string path = dir.file("OUT.TXT").string();
  FileIdentity seen;
  EXPECT_THROW(files.openWrite(files.resolve(path),
                               [&](const FileIdentity& identity) {
                                 seen = identity;
                                 throw std::runtime_error("refused");
                               }),
               std::runtime_error);
  EXPECT_EQ(seen.name, identifyPath(path).name);
  EXPECT_EQ(seen.file, identifyPath(path).file);
  EXPECT_EQ(dir.read("OUT.TXT"), "kept");
}

}  // namespace
}  // namespace vel2lis
