// The folders of src/ depend on one another one way only. Every include of
// a project header is checked against the edges the design allows, so an
// include that runs the wrong way fails here even where it would compile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace vel2lis {
namespace {

const std::filesystem::path kSource = VEL2LIS_SOURCE_DIR;

// The platform headers that are interfaces: what the core may see of it.
const std::set<std::string> kPlatformInterfaces = {"platform/clock.hpp", "platform/console.hpp", "platform/cp437.hpp",
                                                   "platform/files.hpp", "platform/interrupts.hpp",
                                                   "platform/keyboard.hpp", "platform/byte_keyboard.hpp"};

// Folder -> the folders it may include from; "platform-interface" stands
// for the interface headers above.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"base", {"base"}},
    {"translate", {"base", "translate"}},
    {"input", {"base", "input", "platform-interface"}},
    {"platform", {"base", "platform"}},
    {"driver", {"base", "translate", "input", "driver", "platform-interface"}},
    {"batch", {"base", "translate", "input", "driver", "platform", "batch"}},
};

// The program entries wire the real platform in.
const std::set<std::string> kEntries = {"driver/main.cpp", "batch/batch_main.cpp"};

bool allowed(const std::string& file, const std::string& folder, const std::string& header) {
  const std::string target = header.substr(0, header.find('/'));
  const std::set<std::string>& may = kAllowed.at(folder);
  if (may.count(target) != 0) return true;
  if (target == "platform" && may.count("platform-interface") != 0) {
    return kPlatformInterfaces.count(header) != 0 || kEntries.count(file) != 0;
  }
  return false;
}

TEST(Layering, EveryIncludeRunsAlongAnAllowedEdge) {
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / "src")) {
    if (!entry.is_regular_file()) continue;
    const std::string file = std::filesystem::relative(entry.path(), kSource / "src").generic_string();
    const std::string folder = file.substr(0, file.find('/'));
    ASSERT_EQ(kAllowed.count(folder), 1u) << "a folder with no rule: " << folder;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      ++checked;
      EXPECT_TRUE(allowed(file, folder, match[1])) << file << " includes " << match[1];
    }
  }
  EXPECT_GT(checked, 100u);
}

TEST(Layering, TheRuleRefusesWhatRunsTheWrongWay) {
  EXPECT_FALSE(allowed("translate/x.cpp", "translate", "driver/conversion_state.hpp"));
  EXPECT_FALSE(allowed("driver/driver.cpp", "driver", "batch/options.hpp"));
  EXPECT_FALSE(allowed("driver/driver.cpp", "driver", "platform/posix_files.hpp"));
  EXPECT_FALSE(allowed("base/failure.cpp", "base", "platform/files.hpp"));
  EXPECT_FALSE(allowed("input/input_reader.cpp", "input", "platform/terminal.hpp"));
  EXPECT_TRUE(allowed("driver/main.cpp", "driver", "platform/terminal.hpp"));
  EXPECT_TRUE(allowed("batch/job_plan.cpp", "batch", "platform/posix_files.hpp"));
}

}  // namespace
}  // namespace vel2lis
