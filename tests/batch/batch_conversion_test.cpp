// Names as the batch program shows them on a terminal.
#include <gtest/gtest.h>

#include "batch/batch_conversion.hpp"

namespace vel2lis {
namespace {

TEST(VisibleName, ControlBytesBecomeEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain.89t", "plain.89t"},       {"caf\xC3\xA9.89t", "caf\xC3\xA9.89t"},
      {"a\x1b[31mb", "a\\x1b[31mb"},    {"line\nbreak", "line\\x0abreak"},
      {"del\x7f", "del\\x7f"},          {"csi\xC2\x9B", "csi\\xc2\\x9b"},
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"}, {"cut\xC2", "cut\xC2"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(visibleName(name), shown) << shown;
}

// Collects what reaches the destinations, from any thread.

}  // namespace
}  // namespace vel2lis
