// The one rule for who writes a process's files, and the choice every
// file opened afterwards follows.
#include "platform/file_writing.hpp"

#include <gtest/gtest.h>

#include "platform/write_behind.hpp"
#include "temp_dir.hpp"
#include "platform/disk_files.hpp"

namespace vel2lis {
namespace {

TEST(FileWriting, OneProcessorWritesHereAndNowAndMoreWriteBehind) {
  struct Case {
    unsigned cpus;
    FileWriting expected;
  };
  for (const Case c : {Case{0, FileWriting::hereAndNow}, Case{1, FileWriting::hereAndNow}, Case{2, FileWriting::behind},
                       Case{3, FileWriting::behind}, Case{64, FileWriting::behind}}) {
    EXPECT_EQ(fileWritingFor(c.cpus), c.expected) << c.cpus;
  }
}

// Files opened after the choice follow it: a file of several blocks gets a
// writing thread only when the process writes its files behind.
TEST(FileWriting, FilesOpenedAfterTheChoiceFollowIt) {
  testkit::TempDir dir;
  for (const unsigned cpus : {1u, 4u, 1u}) {
    chooseFileWriting(cpus);
    EXPECT_EQ(chosenFileWriting(), fileWritingFor(cpus));
    const std::size_t before = WriteBehind::threadsStarted();
    auto out = openWritePath(dir.file("CHOSEN.TXT").string());
    out->write(std::string(3 * BlockWriter::kBlockSize + 5, 'c'));
    out->close();
    EXPECT_EQ(WriteBehind::threadsStarted() - before, cpus == 1 ? 0u : 1u) << cpus;
    EXPECT_EQ(std::filesystem::file_size(dir.file("CHOSEN.TXT")), 3 * BlockWriter::kBlockSize + 5) << cpus;
  }
  chooseFileWriting(4);
}

}  // namespace
}  // namespace vel2lis
