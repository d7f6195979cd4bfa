// Inputs read whole when they are first opened.
#include <gtest/gtest.h>

#include <string>

#include "input/held_input.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

struct HeldCase {
  const char* name;
  std::size_t size;
  std::size_t limit;
  bool held;
};

TEST(HeldInput, FilesUpToTheLimitAreHeldWhole) {
  const HeldCase cases[] = {
      {"empty", 0, 16, true},
      {"one byte", 1, 16, true},
      {"at the limit", 16, 16, true},
      {"one over the limit", 17, 16, false},
      {"a larger file", 70000, 65536, false},
      {"a read buffer's worth", 65536, 65536, true},
  };
  for (const HeldCase& c : cases) {
    TempDir dir;
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    dir.write("IN.89T", bytes);
    const auto file = openReadPath(dir.file("IN.89T").string());
    const auto held = readWholeIfAtMost(*file, c.limit);
    ASSERT_EQ(held != nullptr, c.held) << c.name;
    if (!held) continue;
    EXPECT_EQ(held->bytes, bytes) << c.name;
    EXPECT_EQ(held->key, file->key()) << c.name;
  }
}

// The size is the one seen as the file was opened: a file written since
// gives more bytes than that, or fewer, and is read again later instead.
TEST(HeldInput, AFileChangedSinceItWasOpenedIsNotHeld) {
  for (const std::string& now : {std::string("grown to more bytes"), std::string("cut")}) {
    TempDir dir;
    dir.write("IN.89T", "as opened");
    const auto file = openReadPath(dir.file("IN.89T").string());
    dir.write("IN.89T", now);
    EXPECT_EQ(readWholeIfAtMost(*file, 1024), nullptr) << now;
  }
}

TEST(HeldInput, ReadsLikeTheFileItCameFrom) {
  auto held = std::make_shared<HeldInput>();
  held->bytes = "0123456789";
  held->key = FileKey{7, 42};
  const auto file = heldInputFile(held);
  char buffer[16] = {};
  EXPECT_EQ(file->size(), 10);
  EXPECT_EQ(file->key(), (FileKey{7, 42}));
  EXPECT_EQ(file->read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file->read(buffer, 16), 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file->read(buffer, 16), 0u);
  file->seek(8);
  EXPECT_EQ(file->read(buffer, 16), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  file->seek(50);  // past the end: nothing more to read
  EXPECT_EQ(file->read(buffer, 16), 0u);
  file->rewind();
  EXPECT_EQ(file->read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_FALSE(file->changedSinceOpened());
}

}  // namespace
}  // namespace vel2lis
