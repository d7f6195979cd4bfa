// The folders of src/ depend on one another one way only. Every include of
// a project header is checked against the edges the design allows, so an
// include that runs the wrong way fails here even where it would compile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace vel2lis {
namespace {

const std::filesystem::path kSource = VEL2LIS_SOURCE_DIR;

// The platform headers that are interfaces: what the core may see of it.
const std::set<std::string> kPlatformInterfaces = {
    "platform/clock.hpp",         "platform/console.hpp",    "platform/cp437.hpp",
    "platform/files.hpp",         "platform/interrupts.hpp", "platform/keyboard.hpp",
    "platform/byte_keyboard.hpp", "platform/last_byte.hpp",  "platform/file_writing.hpp"};

// Folder -> the folders it may include from; "platform-interface" stands
// for the interface headers above. The core never sees the interactive
// program, and the batch program never sees it either.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"base", {"base"}},
    {"translate", {"base", "translate"}},
    {"input", {"base", "input", "platform-interface"}},
    {"convert", {"base", "translate", "input", "convert", "platform-interface"}},
    {"driver", {"base", "translate", "input", "convert", "driver", "platform-interface"}},
    {"batch", {"base", "translate", "input", "convert", "platform", "platform/posix", "batch"}},
    {"platform", {"base", "platform", "platform/posix"}},
    {"platform/posix", {"base", "platform", "platform/posix"}},
    // The Windows code implements the descriptor-level declarations the
    // POSIX headers make (they name no POSIX type), and its own.
    {"platform/windows", {"base", "platform", "platform/posix", "platform/windows"}},
    {"platform/web", {"base", "platform", "platform/web"}},
    // The web page: the core with the page's platform, the notice rule of the
    // interactive program and the name forms of the batch program.
    {"web", {"base", "translate", "input", "convert", "driver", "batch", "platform", "platform/web", "web"}},
};

// System headers only one system has: each may be included in that
// system's folder alone.
const std::regex kPosixHeader(R"re((unistd|fcntl|termios|poll|signal|pthread|dirent|spawn|pwd|grp)\.h|sys/.+)re");
const std::regex kWindowsHeader(R"re((windows|winbase|wincon|winnt|winioctl|shellapi|io|conio|direct)\.h)re",
                                std::regex::icase);
// Calls of the POSIX C library that Windows lacks.
const std::regex kPosixCall(R"re(\b(memrchr|gmtime_r|localtime_r|isatty|ioctl|fcntl|pthread_\w+)\s*\()re");

// The program entries wire the real platform in.
const std::set<std::string> kEntries = {"driver/main.cpp", "batch/batch_main.cpp"};

// "platform/posix/x.hpp" -> "platform/posix"; "driver/x.hpp" -> "driver".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool allowed(const std::string& file, const std::string& header) {
  const std::string folder = folderOf(file);
  const std::string target = folderOf(header);
  // An interface header shows the core nothing but other interfaces.
  if (kPlatformInterfaces.count(file) != 0) return target == "base" || kPlatformInterfaces.count(header) != 0;
  const std::set<std::string>& may = kAllowed.at(folder);
  if (may.count(target) != 0) return true;
  if ((target == "platform" || target == "platform/posix") && may.count("platform-interface") != 0) {
    return kPlatformInterfaces.count(header) != 0 || kEntries.count(file) != 0;
  }
  return false;
}

// The system header an include line names, if any.
std::optional<std::string> systemInclude(const std::string& line) {
  static const std::regex include(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  std::smatch match;
  if (!std::regex_search(line, match, include)) return std::nullopt;
  return std::string(match[1]);
}

// Whether a file of src/ may include a system header or make a call: POSIX
// ones in platform/posix alone, Windows ones in platform/windows alone.
bool systemUseAllowed(const std::string& file, const std::string& line) {
  const std::string folder = folderOf(file);
  if (const std::optional<std::string> header = systemInclude(line)) {
    // The Windows C runtime keeps its _O_ flags in an fcntl.h of its own.
    if (*header == "fcntl.h" && folder == "platform/windows") return true;
    if (std::regex_match(*header, kPosixHeader)) return folder == "platform/posix";
    if (std::regex_match(*header, kWindowsHeader)) return folder == "platform/windows";
    return true;
  }
  // The portable byte search uses the C library's memrchr where it has one;
  // the page's C library (emscripten's) is a POSIX one.
  if (std::regex_search(line, kPosixCall)) {
    return folder == "platform/posix" || folder == "platform/web" || file == "platform/last_byte.hpp";
  }
  return true;
}

// A header of the project, written with quotes or angle brackets: src/ is on
// the include path, so <batch/options.hpp> reaches it as surely as quotes.
std::optional<std::string> projectInclude(const std::string& line) {
  static const std::regex include(R"re(^\s*#\s*include\s*[<"]([^">]+)[">])re");
  std::smatch match;
  if (!std::regex_search(line, match, include)) return std::nullopt;
  const std::string header = match[1];
  if (!std::filesystem::exists(kSource / "src" / header)) return std::nullopt;
  return header;
}

TEST(Layering, EveryIncludeRunsAlongAnAllowedEdge) {
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / "src")) {
    if (!entry.is_regular_file()) continue;
    const std::string file = std::filesystem::relative(entry.path(), kSource / "src").generic_string();
    ASSERT_EQ(kAllowed.count(folderOf(file)), 1u) << "a folder with no rule: " << folderOf(file);
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_TRUE(systemUseAllowed(file, line)) << file << " uses the system directly: " << line;
      const std::optional<std::string> header = projectInclude(line);
      if (!header) continue;
      ++checked;
      EXPECT_TRUE(allowed(file, *header)) << file << " includes " << *header;
    }
  }
  EXPECT_GT(checked, 100u);
}

TEST(Layering, TheRuleRefusesWhatRunsTheWrongWay) {
  EXPECT_FALSE(allowed("translate/x.cpp", "convert/conversion_state.hpp"));
  EXPECT_FALSE(allowed("driver/driver.cpp", "batch/options.hpp"));
  EXPECT_FALSE(allowed("driver/driver.cpp", "platform/posix/posix_files.hpp"));
  EXPECT_FALSE(allowed("convert/line_chunks.cpp", "driver/driver.hpp"));
  EXPECT_FALSE(allowed("convert/line_chunks.cpp", "platform/posix/write_behind.hpp"));
  EXPECT_FALSE(allowed("batch/batch_program.cpp", "driver/notice.hpp"));
  EXPECT_FALSE(allowed("base/failure.cpp", "platform/files.hpp"));
  EXPECT_FALSE(allowed("input/input_reader.cpp", "platform/terminal_screen.hpp"));
  EXPECT_FALSE(allowed("platform/files.hpp", "platform/posix/posix_files.hpp"));
  EXPECT_FALSE(allowed("platform/console.hpp", "platform/stream_io.hpp"));
  EXPECT_TRUE(allowed("driver/main.cpp", "platform/posix/terminal.hpp"));
  EXPECT_TRUE(allowed("batch/job_plan.cpp", "platform/posix/posix_files.hpp"));
  EXPECT_TRUE(allowed("platform/console.hpp", "platform/cp437.hpp"));
}

TEST(Layering, EachSystemsHeadersStayInItsOwnFolder) {
  struct Case {
    const char* file;
    const char* line;
    bool allowed;
  };
  const Case cases[] = {
      {"platform/posix/signals.cpp", "#include <signal.h>", true},
      {"platform/stream_io.cpp", "#include <unistd.h>", false},
      {"batch/progress_bar.cpp", "#include <sys/ioctl.h>", false},
      {"convert/line_chunks.cpp", "#include <pthread.h>", false},
      {"platform/windows/console.cpp", "#include <sys/stat.h>", false},
      {"platform/windows/console.cpp", "#include <windows.h>", true},
      {"platform/windows/system.cpp", "#include <fcntl.h>", true},
      {"platform/windows/system.cpp", "#include <unistd.h>", false},
      {"platform/terminal_screen.cpp", "#include <fcntl.h>", false},
      {"platform/posix/signals.cpp", "#include <windows.h>", false},
      {"driver/main.cpp", "#  include <Windows.h>", false},
      {"batch/batch_log.cpp", "#include <io.h>", false},
      {"batch/batch_clock.cpp", "#include <ctime>", true},
      {"convert/line_chunks.cpp", "const void* found = memrchr(text, 13, size);", false},
      {"batch/batch_clock.cpp", "if (::gmtime_r(&instant, &utc) == nullptr)", false},
      {"driver/main.cpp", "if (::isatty(1)) {", false},
      {"platform/posix/system.cpp", "return ::isatty(descriptor) != 0;", true},
      {"platform/last_byte.hpp", "return static_cast<const char*>(memrchr(begin, byte, size));", true},
      {"batch/batch_program.cpp", "terminal_(kStandardError, isTerminal(kStandardError))", true},
  };
  for (const Case& c : cases) EXPECT_EQ(systemUseAllowed(c.file, c.line), c.allowed) << c.file << ": " << c.line;
}

TEST(Layering, AngleBracketsReachProjectHeadersToo) {
  EXPECT_EQ(projectInclude("#include <batch/options.hpp>"), "batch/options.hpp");
  EXPECT_EQ(projectInclude("#  include \"driver/driver.hpp\""), "driver/driver.hpp");
  EXPECT_EQ(projectInclude("#include <string>"), std::nullopt);
}

}  // namespace
}  // namespace vel2lis
