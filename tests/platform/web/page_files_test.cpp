/*
 * Checks a file system that offers one held document under a name and collects written outputs by
 * name, along with the bounds of the document's own reads.
 */
#include "platform/web/page_files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/failure.hpp"
#include "failure_of.hpp"

namespace vel2lis {
namespace {

TEST(PageFiles, TheDocumentOpensUnderItsNameInAnyCaseOfLetters) {
  HeldDocument document("0123456789");
  PageFiles files("livre.89t", document);
  const ResolvedName name = files.resolve("LIVRE.89T");
  std::unique_ptr<InputFile> input = files.openRead(name);
  char buffer[4];
  ASSERT_EQ(input->read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Seeking to 8 of the 10 bytes leaves two, so a read of four comes back short. Reads at the end,
  // or after a seek to 100, give 0 rather than fail.
  input->seek(8);
  ASSERT_EQ(input->read(buffer, 4), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(input->read(buffer, 4), 0u);
  input->seek(100);
  EXPECT_EQ(input->read(buffer, 4), 0u);
  input->rewind();
  EXPECT_EQ(input->read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], '0');
  EXPECT_EQ(input->size(), 10);
}

TEST(PageFiles, NoOtherFileCanBeReadAndTheDocumentIsNeverWritten) {
  HeldDocument document("abc");
  PageFiles files("A.89T", document);
  EXPECT_EQ(testkit::failureOf([&] { files.openRead(files.resolve("B.89T")); }), FailureKind::fileNotFound);
  EXPECT_EQ(testkit::failureOf([&] { files.resolve(""); }), FailureKind::badFileName);
  // Accepts whatever target it is handed, so the refusal below comes from the name matching the
  // document, here again in another case.
  const auto allow = [](const FileIdentity&) {};
  EXPECT_EQ(testkit::failureOf([&] { files.openWrite(files.resolve("a.89t"), allow); }), FailureKind::permissionDenied);
  std::unique_ptr<OutputFile> output = files.openWrite(files.resolve("A.TXT"), allow);
  output->write("xyz");
  output->close();
  EXPECT_EQ(files.written().at("A.TXT"), "xyz");
}

TEST(HeldDocument, ReadsOnlyWithinItsBytes) {
  HeldDocument document("hello");
  char buffer[8] = {};
  // Offset 5 is just past the last byte of the five; offset 3 leaves two of the eight asked for.
  EXPECT_EQ(document.readAt(-1, buffer, 3), 0u);
  EXPECT_EQ(document.readAt(5, buffer, 3), 0u);
  EXPECT_EQ(document.readAt(3, buffer, 8), 2u);
  EXPECT_EQ(std::string(buffer, 2), "lo");
}

}  // namespace
}  // namespace vel2lis
