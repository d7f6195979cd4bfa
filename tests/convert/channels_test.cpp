// The output and log channels over real files: bytes arrive whole and in
// order whatever the mix of write forms, a closed channel refuses writes,
// and a full disk closes the channel.
#include <gtest/gtest.h>

#include "failure_of.hpp"

#include <optional>

#include "convert/channels.hpp"
#include "base/failure.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"
#include "full_disk_files.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

using testkit::failureOf;

TEST(OutputChannel, EveryWriteFormArrivesInOrderAcrossBufferBoundaries) {
  TempDir dir;
  OutputChannel channel;
  channel.attach(openWritePath(dir.file("MIX.TXT").string()), FileIdentity{"MIX", std::nullopt});
  std::string expected;
  static constexpr char kShort[8] = {'\\', '1', '5', '1', 'x', 'x', 'x', 'x'};
  for (std::size_t i = 0; expected.size() < 3'000'000; ++i) {
    switch (i % 4) {
      case 0:
        channel.writeShort(kShort, 1 + i % 4 + (i / 4) % 4);
        expected.append(kShort, 1 + i % 4 + (i / 4) % 4);
        break;
      case 1:
        channel.writeText(std::string(i % 300, static_cast<char>('a' + i % 26)));
        expected += std::string(i % 300, static_cast<char>('a' + i % 26));
        break;
      case 2:
        channel.writeLine("line");
        expected += "line\r\n";
        break;
      default:
        channel.writeText(std::string(i % 7 == 0 ? 70'000 : 1, 'z'));
        expected += std::string(i % 7 == 0 ? 70'000 : 1, 'z');
    }
  }
  EXPECT_EQ(channel.size(), static_cast<std::int64_t>(expected.size()));
  channel.close();
  EXPECT_FALSE(channel.isOpen());
  EXPECT_EQ(testkit::readFile(dir.file("MIX.TXT")), expected);
}

TEST(OutputChannel, AClosedChannelRefusesEveryWrite) {
  TempDir dir;
  OutputChannel channel;
  channel.attach(openWritePath(dir.file("C.TXT").string()), FileIdentity{"C", std::nullopt});
  channel.writeText("kept");
  channel.close();
  static constexpr char kShort[8] = {'a', 'b'};
  EXPECT_EQ(failureOf([&] { channel.writeText("x"); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { channel.writeText(""); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { channel.writeShort(kShort, 2); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { channel.writeLine("x"); }), FailureKind::accessError);
  EXPECT_EQ(testkit::readFile(dir.file("C.TXT")), "kept");
}

TEST(OutputChannel, AFullDiskClosesTheChannel) {
  OutputChannel channel;
  channel.attach(openWritePath(testkit::kFullDevice), FileIdentity{"FULL", std::nullopt});
  const std::string block(100'000, 'f');
  std::optional<FailureKind> failure;
  for (int i = 0; i < 40 && !failure; ++i) failure = failureOf([&] { channel.writeText(block); });
  EXPECT_EQ(failure, FailureKind::diskFull);
  EXPECT_FALSE(channel.isOpen());
  EXPECT_EQ(failureOf([&] { channel.writeText("x"); }), FailureKind::accessError);
}

// A file that lends a small room of its own and fails the one hand-over
// it is told to after the first, as a device error would. Like a file that
// drops a block it could not store, it then lends a different room.
class LendingFile final : public OutputFile {
 public:
  LendingFile(std::string& stored, bool lends) : stored_(stored), lends_(lends) {}
  void write(std::string_view bytes) override {
    failOnce();
    stored_ += bytes;
  }
  std::int64_t size() const noexcept override { return static_cast<std::int64_t>(stored_.size()); }
  void close() override {}
  std::span<char> freeRoom() noexcept override {
    if (!lends_) return {};
    rooms_[current_].assign(7 + stored_.size() % 13, '?');
    return rooms_[current_];
  }
  void filled(std::size_t count) override {
    failOnce();
    stored_.append(rooms_[current_].data(), count);
  }

 private:
  void failOnce() {
    if (++handOvers_ != 2) return;
    current_ ^= 1;
    rooms_[current_].assign(20, '?');
    throw Failure(FailureKind::deviceError);
  }
  std::string& stored_;
  bool lends_;
  std::string rooms_[2];
  int current_ = 0;
  int handOvers_ = 0;
};

TEST(OutputChannel, AFailedHandOverKeepsTheChannelWritingInPlace) {
  for (const bool lends : {true, false}) {
    std::string stored;
    OutputChannel channel;
    channel.attach(std::make_unique<LendingFile>(stored, lends), FileIdentity{"LEND", std::nullopt});
    std::string accepted;
    int failures = 0;
    for (int i = 0; i < 20'000; ++i) {
      const std::string piece(static_cast<std::size_t>(i % 9 == 8 ? i % 90 : i % 9), static_cast<char>('a' + i % 26));
      const std::string before = stored;
      if (const auto failure = failureOf([&] { channel.writeText(piece); })) {
        EXPECT_EQ(failure, FailureKind::deviceError);
        ++failures;
        // What the failed hand-over carried is lost; the rest goes on.
        accepted = stored;
        continue;
      }
      accepted += piece;
    }
    EXPECT_EQ(failures, 1) << lends;
    EXPECT_TRUE(channel.isOpen());
    channel.close();
    EXPECT_EQ(stored, accepted) << lends;
  }
}

}  // namespace
}  // namespace vel2lis
