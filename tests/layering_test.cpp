// The folders depend on one another one way only. Every include of a project
// header, in src/ and in the tests, is checked against the edges the design
// allows, and the folders' includes as they are must form no cycle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vel2lis {
namespace {

const std::filesystem::path kSource = VEL2LIS_SOURCE_DIR;

using Folders = std::set<std::string>;
using Graph = std::map<std::string, Folders>;

// What the rest of the program may see of the console and of the platform:
// their interfaces, not the screens and calls the entries wire in.
const Folders kCoreInterfaces = {
    "src/console/console.hpp",       "src/console/cp437.hpp",      "src/console/keyboard.hpp",
    "src/console/byte_keyboard.hpp", "src/platform/clock.hpp",     "src/platform/files.hpp",
    "src/platform/interrupts.hpp",   "src/platform/last_byte.hpp", "src/platform/file_writing.hpp"};
// "interfaces" in a rule stands for the headers above.
const std::string kInterfaces = "interfaces";

// Folder -> the folders its files may include from (each its own too). The
// console model stands on base alone; platform/ holds neutral interfaces that
// posix/, windows/ and web/ implement, none seeing another; the three
// front-ends see the core and never one another.
const std::map<std::string, Folders> kAllowed = {
    {"src/base", {}},
    {"src/translate", {"src/base"}},
    {"src/console", {"src/base"}},
    {"src/platform", {"src/base", "src/console"}},
    {"src/platform/posix", {"src/base", "src/console", "src/platform"}},
    {"src/platform/windows", {"src/base", "src/console", "src/platform"}},
    {"src/platform/web", {"src/base", "src/console", "src/platform"}},
    {"src/input", {"src/base", kInterfaces}},
    {"src/convert", {"src/base", "src/translate", "src/input", kInterfaces}},
    {"src/driver", {"src/base", "src/translate", "src/input", "src/convert", kInterfaces}},
    {"src/batch", {"src/base", "src/translate", "src/input", "src/convert", "src/console", "src/platform"}},
    {"src/web", {"src/base", "src/translate", "src/input", "src/convert", kInterfaces, "src/platform/web"}},
};

// The tests stand the code on the real platform and on the core's parts;
// a front-end's tests see no other front-end, a system's tests no other
// system, and the support shared by all sees no front-end but the
// interactive program it drives.
const Folders kCore = {"src/base",    "src/translate", "src/input",     "src/console",
                       "src/convert", "src/platform",  "tests/support", "bench"};
Folders coreAnd(const Folders& more) {
  Folders folders = kCore;
  folders.insert(more.begin(), more.end());
  return folders;
}
const std::map<std::string, Folders> kAllowedForTests = {
    {"tests", {}},
    {"tests/base", coreAnd({})},
    {"tests/translate", coreAnd({})},
    {"tests/input", coreAnd({})},
    {"tests/console", coreAnd({})},
    {"tests/convert", coreAnd({})},
    {"tests/platform", coreAnd({})},
    {"tests/platform/posix", coreAnd({"src/platform/posix"})},
    {"tests/platform/windows", coreAnd({"src/platform/windows"})},
    {"tests/platform/web", coreAnd({"src/platform/web"})},
    {"tests/driver", coreAnd({"src/driver"})},
    {"tests/batch", coreAnd({"src/batch"})},
    {"tests/web", coreAnd({"src/web", "src/platform/web"})},
    {"tests/end_to_end", coreAnd({})},
    {"tests/end_to_end/windows", {}},
    {"tests/fuzz", coreAnd({"src/driver"})},
    {"tests/support",
     {"src/base", "src/translate", "src/input", "src/console", "src/convert", "src/platform", "src/driver", "bench"}},
};

// The program entries wire the real console and platform in.
const Folders kEntries = {"src/driver/main.cpp", "src/batch/batch_main.cpp"};

// System headers only one system has: each may be included in that
// system's folder alone.
const std::regex kPosixHeader(R"re((unistd|fcntl|termios|poll|signal|pthread|dirent|spawn|pwd|grp)\.h|sys/.+)re");
const std::regex kWindowsHeader(R"re((windows|winbase|wincon|winnt|winioctl|shellapi|io|conio|direct)\.h)re",
                                std::regex::icase);
// Calls of the POSIX C library that Windows lacks.
const std::regex kPosixCall(R"re(\b(memrchr|gmtime_r|localtime_r|isatty|ioctl|fcntl|pthread_\w+)\s*\()re");

// "src/platform/posix/x.hpp" -> "src/platform/posix".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const Folders& rulesOf(const std::string& folder) {
  if (const auto rule = kAllowed.find(folder); rule != kAllowed.end()) return rule->second;
  return kAllowedForTests.at(folder);
}

bool hasRule(const std::string& folder) { return kAllowed.count(folder) != 0 || kAllowedForTests.count(folder) != 0; }

// Whether file (a path from the top of the tree) may include header (the
// same, as the include resolves).
bool allowed(const std::string& file, const std::string& header) {
  const std::string folder = folderOf(file);
  const std::string target = folderOf(header);
  if (target == folder) return true;
  const Folders& may = rulesOf(folder);
  if (may.count(target) != 0) return true;
  if (target == "src/console" || target == "src/platform") {
    if (kEntries.count(file) != 0) return true;
    return may.count(kInterfaces) != 0 && kCoreInterfaces.count(header) != 0;
  }
  return false;
}

// The header an include line names, if any: quotes or angle brackets.
std::optional<std::string> includedName(const std::string& line, bool quotesOnly) {
  static const std::regex any(R"re(^\s*#\s*include\s*[<"]([^">]+)[">])re");
  static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::smatch match;
  if (!std::regex_search(line, match, quotesOnly ? quoted : any)) return std::nullopt;
  return std::string(match[1]);
}

// Where a project header an include names lies, from the top of the tree:
// src/ is on every include path, the tests' support and the benchmarks'
// generator on the tests'. Angle brackets reach src/ as surely as quotes.
std::optional<std::string> projectInclude(const std::string& line) {
  const std::optional<std::string> name = includedName(line, false);
  if (!name) return std::nullopt;
  for (const char* root : {"src", "tests/support", "bench"}) {
    if (std::filesystem::exists(kSource / root / *name)) return std::string(root) + "/" + *name;
  }
  return std::nullopt;
}

// Whether a file of src/ may include a system header or make a call: POSIX
// ones in platform/posix alone, Windows ones in platform/windows alone.
bool systemUseAllowed(const std::string& file, const std::string& line) {
  const std::string folder = folderOf(file);
  if (const std::optional<std::string> header = includedName(line, false)) {
    // The Windows C runtime keeps its _O_ flags in an fcntl.h of its own.
    if (*header == "fcntl.h" && folder == "src/platform/windows") return true;
    if (std::regex_match(*header, kPosixHeader)) return folder == "src/platform/posix";
    if (std::regex_match(*header, kWindowsHeader)) return folder == "src/platform/windows";
    return true;
  }
  // The portable byte search uses the C library's memrchr where it has one;
  // the page's C library (emscripten's) is a POSIX one.
  if (std::regex_search(line, kPosixCall)) {
    return folder == "src/platform/posix" || folder == "src/platform/web" || file == "src/platform/last_byte.hpp";
  }
  return true;
}

bool isSource(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".cpp" || extension == ".hpp";
}

// Every C++ source below the top folder, as a path from the top of the tree.
std::vector<std::string> sourcesBelow(const std::string& top) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / top)) {
    if (entry.is_regular_file() && isSource(entry.path())) {
      files.push_back(std::filesystem::relative(entry.path(), kSource).generic_string());
    }
  }
  return files;
}

// Calls back with each include of a project header in the file.
void forEachInclude(const std::string& file, const std::function<void(const std::string&)>& take) {
  std::ifstream in(kSource / file);
  std::string line;
  while (std::getline(in, line)) {
    if (const std::optional<std::string> header = projectInclude(line)) take(*header);
  }
}

// The folders' includes as they are: folder -> the other folders it includes.
Graph includeGraph() {
  Graph graph;
  for (const char* top : {"src", "tests"}) {
    for (const std::string& file : sourcesBelow(top)) {
      forEachInclude(file, [&](const std::string& header) {
        if (folderOf(header) != folderOf(file)) graph[folderOf(file)].insert(folderOf(header));
      });
    }
  }
  return graph;
}

// A cycle of the graph as the folders it runs through; empty when none.
std::vector<std::string> findCycle(const Graph& graph) {
  std::map<std::string, int> state;  // 1 while on the path, 2 once done
  std::vector<std::string> path;
  std::function<bool(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    if (const auto edges = graph.find(node); edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (state[next] == 1) {
          path.push_back(next);
          return true;
        }
        if (state[next] == 0 && visit(next)) return true;
      }
    }
    state[node] = 2;
    path.pop_back();
    return false;
  };
  for (const auto& [node, edges] : graph) {
    if (state[node] == 0 && visit(node)) return path;
  }
  return {};
}

TEST(Layering, EveryIncludeRunsAlongAnAllowedEdge) {
  std::size_t checked = 0;
  for (const char* top : {"src", "tests"}) {
    for (const std::string& file : sourcesBelow(top)) {
      ASSERT_TRUE(hasRule(folderOf(file))) << "a folder with no rule: " << folderOf(file);
      forEachInclude(file, [&](const std::string& header) {
        ++checked;
        EXPECT_TRUE(allowed(file, header)) << file << " includes " << header;
      });
    }
  }
  EXPECT_GT(checked, 400u);
}

// Every quoted include names a header that is there: the Windows and page
// sources, which this build does not compile, are checked here too.
TEST(Layering, EveryQuotedIncludeNamesAHeaderThatIsThere) {
  for (const char* top : {"src", "tests"}) {
    for (const std::string& file : sourcesBelow(top)) {
      std::ifstream in(kSource / file);
      std::string line;
      while (std::getline(in, line)) {
        const std::optional<std::string> name = includedName(line, true);
        if (!name || projectInclude(line)) continue;
        EXPECT_TRUE(std::filesystem::exists(kSource / folderOf(file) / *name)) << file << ": " << line;
      }
    }
  }
}

TEST(Layering, OnlyEachSystemsFolderUsesItsCalls) {
  for (const std::string& file : sourcesBelow("src")) {
    std::ifstream in(kSource / file);
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_TRUE(systemUseAllowed(file, line)) << file << " uses the system directly: " << line;
    }
  }
}

TEST(Layering, TheFoldersIncludeOneAnotherInNoCycle) {
  const Graph graph = includeGraph();
  EXPECT_GT(graph.size(), 20u);
  const std::vector<std::string> cycle = findCycle(graph);
  std::string shown;
  for (const std::string& folder : cycle) shown += " " + folder;
  EXPECT_TRUE(cycle.empty()) << "a cycle:" << shown;
}

TEST(Layering, TheRulesThemselvesAllowNoCycle) {
  Graph rules;
  for (const auto& [folder, may] : kAllowed) {
    for (const std::string& target : may) {
      if (target == kInterfaces) {
        rules[folder].insert({"src/console", "src/platform"});
      } else {
        rules[folder].insert(target);
      }
    }
  }
  EXPECT_TRUE(findCycle(rules).empty());
}

TEST(Layering, FindsACycleWhereThereIsOne) {
  EXPECT_TRUE(findCycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}).empty());
  EXPECT_EQ(findCycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}), (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_EQ(findCycle({{"a", {"b"}}, {"b", {"b"}}}), (std::vector<std::string>{"a", "b", "b"}));
}

TEST(Layering, TheRuleRefusesWhatRunsTheWrongWay) {
  struct Case {
    const char* file;
    const char* header;
    bool allowed;
  };
  const Case cases[] = {
      {"src/translate/x.cpp", "src/convert/conversion_state.hpp", false},
      {"src/base/failure.cpp", "src/platform/files.hpp", false},
      {"src/console/terminal_screen.cpp", "src/platform/descriptor_io.hpp", false},
      {"src/console/console.hpp", "src/base/slotted_line.hpp", true},
      {"src/platform/files.hpp", "src/platform/posix/posix_files.hpp", false},
      {"src/platform/terminal.hpp", "src/console/terminal_screen.hpp", true},
      {"src/platform/windows/descriptor_io.cpp", "src/platform/posix/posix_files.hpp", false},
      {"src/platform/windows/descriptor_io.cpp", "src/platform/descriptor_io.hpp", true},
      {"src/platform/web/page_files.cpp", "src/platform/windows/wide_text.hpp", false},
      {"src/input/input_reader.cpp", "src/console/terminal_screen.hpp", false},
      {"src/convert/line_chunks.cpp", "src/driver/driver.hpp", false},
      {"src/convert/line_chunks.cpp", "src/platform/write_behind.hpp", false},
      {"src/convert/banner.hpp", "src/console/console.hpp", true},
      {"src/driver/driver.cpp", "src/batch/options.hpp", false},
      {"src/driver/driver.cpp", "src/web/page_output.hpp", false},
      {"src/driver/driver.cpp", "src/platform/disk_files.hpp", false},
      {"src/driver/main.cpp", "src/platform/terminal.hpp", true},
      {"src/driver/main.cpp", "src/platform/posix/posix_files.hpp", false},
      {"src/batch/batch_program.cpp", "src/convert/notice.hpp", true},
      {"src/batch/batch_program.cpp", "src/driver/driver.hpp", false},
      {"src/batch/job_plan.cpp", "src/platform/disk_files.hpp", true},
      {"src/web/page_conversion.cpp", "src/batch/batch_conversion.hpp", false},
      {"src/web/page_conversion.cpp", "src/driver/driver.hpp", false},
      {"src/web/page_conversion.hpp", "src/platform/web/page_files.hpp", true},
      {"tests/driver/driver_test.cpp", "src/batch/options.hpp", false},
      {"tests/web/page_conversion_test.cpp", "src/batch/batch_conversion.hpp", false},
      {"tests/batch/options_test.cpp", "src/batch/options.hpp", true},
      {"tests/support/memory_screen.hpp", "src/batch/options.hpp", false},
      {"tests/support/driver_harness.hpp", "src/driver/driver.hpp", true},
      {"tests/platform/posix/system_test.cpp", "src/platform/windows/wide_text.hpp", false},
      {"tests/console/console_test.cpp", "tests/support/temp_dir.hpp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(allowed(c.file, c.header), c.allowed) << c.file << " -> " << c.header;
}

TEST(Layering, EachSystemsHeadersStayInItsOwnFolder) {
  struct Case {
    const char* file;
    const char* line;
    bool allowed;
  };
  const Case cases[] = {
      {"src/platform/posix/signals.cpp", "#include <signal.h>", true},
      {"src/console/stream_io.cpp", "#include <unistd.h>", false},
      {"src/batch/progress_bar.cpp", "#include <sys/ioctl.h>", false},
      {"src/convert/line_chunks.cpp", "#include <pthread.h>", false},
      {"src/platform/windows/console.cpp", "#include <sys/stat.h>", false},
      {"src/platform/windows/console.cpp", "#include <windows.h>", true},
      {"src/platform/windows/system.cpp", "#include <fcntl.h>", true},
      {"src/platform/windows/system.cpp", "#include <unistd.h>", false},
      {"src/console/terminal_screen.cpp", "#include <fcntl.h>", false},
      {"src/platform/posix/signals.cpp", "#include <windows.h>", false},
      {"src/driver/main.cpp", "#  include <Windows.h>", false},
      {"src/batch/batch_log.cpp", "#include <io.h>", false},
      {"src/batch/batch_clock.cpp", "#include <ctime>", true},
      {"src/convert/line_chunks.cpp", "const void* found = memrchr(text, 13, size);", false},
      {"src/batch/batch_clock.cpp", "if (::gmtime_r(&instant, &utc) == nullptr)", false},
      {"src/driver/main.cpp", "if (::isatty(1)) {", false},
      {"src/platform/posix/system.cpp", "return ::isatty(descriptor) != 0;", true},
      {"src/platform/last_byte.hpp", "return static_cast<const char*>(memrchr(begin, byte, size));", true},
      {"src/batch/batch_program.cpp", "terminal_(kStandardError, isTerminal(kStandardError))", true},
  };
  for (const Case& c : cases) EXPECT_EQ(systemUseAllowed(c.file, c.line), c.allowed) << c.file << ": " << c.line;
}

TEST(Layering, IncludesResolveWhereTheBuildFindsThem) {
  EXPECT_EQ(projectInclude("#include <batch/options.hpp>"), "src/batch/options.hpp");
  EXPECT_EQ(projectInclude("#  include \"driver/driver.hpp\""), "src/driver/driver.hpp");
  EXPECT_EQ(projectInclude("#include \"temp_dir.hpp\""), "tests/support/temp_dir.hpp");
  EXPECT_EQ(projectInclude("#include <string>"), std::nullopt);
}

}  // namespace
}  // namespace vel2lis
