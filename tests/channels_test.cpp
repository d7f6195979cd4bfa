// The output and log channels over real files: bytes arrive whole and in
// order whatever the mix of write forms, a closed channel refuses writes,
// and a full disk closes the channel.
#include <gtest/gtest.h>

#include <optional>

#include "driver/channels.hpp"
#include "base/failure.hpp"
#include "platform/posix_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

// Runs action and gives the kind of the Failure it throws, or nullopt if it returns normally. Any
// other exception passes through and fails the test.
std::optional<FailureKind> failureOf(const auto& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

TEST(OutputChannel, EveryWriteFormArrivesInOrderAcrossBufferBoundaries) {
  TempDir dir;
  OutputChannel channel;
  channel.attach(openWritePath(dir.file("MIX.TXT").string()), FileIdentity{"MIX", std::nullopt});
  std::string expected;
  static constexpr char kShort[8] = {'\\', '1', '5', '1', 'x', 'x', 'x', 'x'};
  // The four write forms take turns until 3,000,000 bytes are passed, and expected is built beside
  // them as the yardstick.
  for (std::size_t i = 0; expected.size() < 3'000'000; ++i) {
    switch (i % 4) {
      case 0:
        // i % 4 is 0 here, so the length is 1 + (i / 4) % 4 and runs from 1 to 4: at i = 12 it is
        // 4, at i = 16 it is 1 again.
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
        // A block of 70,000 bytes comes once in 28 rounds, first at i = 7, and single bytes
        // otherwise, so large runs land among small ones.
        channel.writeText(std::string(i % 7 == 0 ? 70'000 : 1, 'z'));
        expected += std::string(i % 7 == 0 ? 70'000 : 1, 'z');
    }
  }
  // Asked before close, so the size has to count every byte accepted so far, wherever it is held.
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
  // Even an empty text is refused: having nothing to write does not get past the check for a
  // closed channel.
  EXPECT_EQ(failureOf([&] { channel.writeText(""); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { channel.writeShort(kShort, 2); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { channel.writeLine("x"); }), FailureKind::accessError);
  EXPECT_EQ(testkit::readFile(dir.file("C.TXT")), "kept");
}

TEST(OutputChannel, AFullDiskClosesTheChannel) {
  OutputChannel channel;
  // On Linux every write to this device fails with "no space left", so no real disk has to be
  // filled.
  channel.attach(openWritePath("/dev/full"), FileIdentity{"FULL", std::nullopt});
  const std::string block(100'000, 'f');
  std::optional<FailureKind> failure;
  // The failure may come only when gathered bytes are handed over, not at the first write. Up to
  // 40 blocks, 4,000,000 bytes, are offered, and the loop stops at the first failure so that its
  // kind is kept.
  for (int i = 0; i < 40 && !failure; ++i) failure = failureOf([&] { channel.writeText(block); });
  EXPECT_EQ(failure, FailureKind::diskFull);
  EXPECT_FALSE(channel.isOpen());
  // Once the full disk has closed the channel, a further write reports accessError, no longer
  // diskFull.
  EXPECT_EQ(failureOf([&] { channel.writeText("x"); }), FailureKind::accessError);
}

}  // namespace
}  // namespace vel2lis
