// The rules both programs share, and the batch program's plan built on them:
// output names, the same-file rule, and the files that must never be
// written.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/job_plan.hpp"
#include "convert/output_name.hpp"
#include "convert/same_file.hpp"
#include "platform/atomic_output.hpp"
#include "base/failure.hpp"
#include "platform/disk_files.hpp"
#include "platform/system.hpp"
#include "calculator_file.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

TEST(OutputName, LastFourCharactersBecomeTxt) {
  EXPECT_EQ(outputNameFor("BOOK.89T"), "BOOK.TXT");
  EXPECT_EQ(outputNameFor("DIR\\B.9XT"), "DIR\\B.TXT");
  EXPECT_EQ(outputNameFor("A.89"), ".TXT");
  EXPECT_EQ(outputNameFor("ABCD"), ".TXT");
  EXPECT_FALSE(outputNameFor("ABC"));
  EXPECT_TRUE(endsWithTxt("NOTES.TXT"));
  EXPECT_FALSE(endsWithTxt("notes.txt"));
}

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Each row holds the refusal on POSIX and on Windows, where "\\" and a
// drive's colon end a directory too; "=" is the same on both.
TEST(OutputName, ScriptInputsThatFormNoUsableOutput) {
  constexpr const char* kSame = "=";
  // Each names the separator the name holds.
  const std::string leaves =
      "the last four characters of the name hold a \"/\": the output would be written outside its directory";
  const std::string leavesAtBackslash =
      "the last four characters of the name hold a \"\\\": the output would be written outside its directory";
  const std::string leavesAtColon =
      "the last four characters of the name hold a \":\": the output would be written outside its directory";
  const std::string noBase = "the output name would have no base name (only .TXT)";
  const std::vector<std::tuple<std::string, const char*, const char*>> cases = {
      {"BOOK.89T", nullptr, kSame},
      {"dir/BOOK.89T", nullptr, kSame},
      {"ABC", "name too short to form the output name", kSame},
      {"A.TXT", "refusing a .TXT input: it would be its own output", kSame},
      {"a.txt", nullptr, kSame},
      {"A.89", noBase.c_str(), kSame},
      {"dir/A.89", noBase.c_str(), kSame},
      {"books/A.89T", nullptr, kSame},
      {"docs/ABC", leaves.c_str(), kSame},
      {"d/A/BC", leaves.c_str(), kSame},
      {"docs\\ABC", leavesAtBackslash.c_str(), kSame},
      {"C:\\t", leavesAtBackslash.c_str(), kSame},
      {"C:\\tt", leavesAtBackslash.c_str(), kSame},
      // A backslash is a byte of a POSIX name: the base is the whole name.
      {"dir\\A.89", nullptr, noBase.c_str()},
      {"C:\\Livres\\A.89", nullptr, noBase.c_str()},
      {"C:A.89", nullptr, noBase.c_str()},
      {"C:ABC", nullptr, leavesAtColon.c_str()},
      {"C:\\Livres\\LIVRE.89T", nullptr, kSame},
      {"Z:LIVRE.89T", nullptr, kSame},
      {"\\\\server\\share\\LIVRE.89T", nullptr, kSame},
  };
  for (const auto& [input, posix, windows] : cases) {
    const char* refusal = kWindows && windows != kSame ? windows : posix;
    const auto refused = refusedInputName(input, pathNameStart(input));
    if (refusal == nullptr) {
      EXPECT_FALSE(refused) << input << ": " << refused.value_or("");
    } else {
      EXPECT_EQ(refused.value_or(""), refusal) << input;
    }
  }
  // Written elsewhere (-o, -O), a .TXT name forms its output like any other.
  EXPECT_FALSE(refusedInputName("A.TXT", 0, true));
  EXPECT_EQ(refusedInputName("d/.TXT", 2, true).value_or(""), noBase);
  EXPECT_EQ(refusedInputName("d/A/TXT", 4, true).value_or(""), leaves);
}

TEST(SameFile, ByNameKeyOrByTheFileItself) {
  const FileKey one{1, 100}, other{1, 101};
  const std::vector<std::tuple<FileIdentity, FileIdentity, bool>> cases = {
      {{"/D/BOOK.TXT", std::nullopt}, {"/D/BOOK.TXT", std::nullopt}, true},
      {{"/D/BOOK.TXT", one}, {"/D/LINK.TXT", one}, true},
      {{"/D/BOOK.TXT", one}, {"/D/BOOK.TXT", other}, true},
      {{"/D/BOOK.TXT", one}, {"/D/LINK.TXT", other}, false},
      {{"/D/BOOK.TXT", std::nullopt}, {"/D/LINK.TXT", one}, false},
      {{}, {}, false},
      {{}, {"/D/BOOK.TXT", one}, false},
  };
  for (const auto& [a, b, same] : cases) {
    EXPECT_EQ(sameFile(a, b), same) << a.name << " / " << b.name;
    EXPECT_EQ(sameFile(b, a), same) << b.name << " / " << a.name;
  }
}

// Symbolic links are made on Windows only with rights few users have (and
// wine makes none): there the links of these tests are hard links.
#ifdef _WIN32
constexpr bool kSymbolicLinks = false;
#else
constexpr bool kSymbolicLinks = true;
#endif

void linkTo(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (kSymbolicLinks) {
    std::filesystem::create_symlink(target.filename(), link);
  } else {
    std::filesystem::create_hard_link(target, link);
  }
}

TEST(SameFile, RealNamesLinksAndLetterCase) {
  TempDir dir;
  dir.write("book.89t", "x");
  linkTo(dir.file("book.89t"), dir.file("soft"));
  std::filesystem::create_hard_link(dir.file("book.89t"), dir.file("hard"));
  dir.write("other", "y");
  const std::string base = dir.path().string() + "/";
  const FileIdentity book = identifyPath(base + "book.89t");
  EXPECT_TRUE(sameFile(book, identifyPath(base + "soft")));
  EXPECT_TRUE(sameFile(book, identifyPath(base + "hard")));
  EXPECT_TRUE(sameFile(book, identifyPath(base + "BOOK.89T")));  // the DOS rule, though no such file exists
  EXPECT_TRUE(sameFile(book, identifyPath(base + "missing/../book.89t")));
  EXPECT_FALSE(sameFile(book, identifyPath(base + "other")));
}

BatchOptions optionsFor(std::vector<std::string> files) {
  BatchOptions options;
  options.files = std::move(files);
  return options;
}

TEST(JobPlan, RefusalsAndCollisionsAreDecidedBeforeAnythingIsRead) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  for (const char* name : {"A.89T", "A.9XT", "B.89T", "S.89T", "N.89T", "notes.txt"}) dir.write(name, "x");
  linkTo(dir.file("B.89T"), dir.file("N.TXT"));  // N's output leads to another input
  linkTo(dir.file("S.89T"), dir.file("S.TXT"));  // S's output leads to S itself
  const JobPlan plan =
      planJobs(optionsFor({d + "A.89T", d + "A.9XT", d + "B.89T", d + "S.89T", d + "N.89T", d + "notes.txt", "-"}));
  ASSERT_FALSE(plan.usageError);
  ASSERT_EQ(plan.jobs.size(), 7u);
  // Names are shown with the system's own separator (on Windows every "/" as "\\").
  EXPECT_NE(plan.jobs[0].refusal.value_or("").find("would also be written from " + shownPath(d + "A.9XT")),
            std::string::npos);
  EXPECT_NE(plan.jobs[1].refusal.value_or("").find("would also be written from " + shownPath(d + "A.89T")),
            std::string::npos);
  EXPECT_FALSE(plan.jobs[2].refusal);
  EXPECT_EQ(plan.jobs[3].refusal,
            "refusing to overwrite the input with its own output: give -o DIR (another folder) or -O FILE");
  EXPECT_NE(plan.jobs[4].refusal.value_or("").find("refusing to overwrite " + shownPath(d + "B.89T")),
            std::string::npos);
  EXPECT_EQ(plan.jobs[5].refusal,
            "refusing a .TXT input (of any case) without -o or -O: its output would be the input itself; give -o "
            "DIR (another folder) or -O FILE");
  EXPECT_TRUE(plan.jobs[6].fromStdin);
  EXPECT_FALSE(plan.jobs[6].refusal);
}

// A .TXT input is planned whenever its output cannot be the input: in
// another folder, or named by -O; the same folder under another name
// (a link to it) is still the input's own.
TEST(JobPlan, ATxtInputWhoseOutputGoesElsewhere) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  dir.write("notes.txt", "x");
  std::filesystem::create_directory(dir.file("out"));
  const auto planned = [&](const std::optional<std::string>& outputDir, const std::optional<std::string>& file) {
    BatchOptions options = optionsFor({d + "notes.txt"});
    options.outputDir = outputDir;
    options.outputFile = file;
    const JobPlan plan = planJobs(options);
    EXPECT_FALSE(plan.usageError);
    return plan.jobs.at(0);
  };
  EXPECT_EQ(planned(d + "out", std::nullopt).outputName, shownPath(d + "out/notes.TXT"));
  EXPECT_FALSE(planned(d + "out", std::nullopt).refusal);
  EXPECT_EQ(planned(d + "new/deeper", std::nullopt).outputName, shownPath(d + "new/deeper/notes.TXT"));
  EXPECT_EQ(planned(std::nullopt, d + "book.TXT").outputName, d + "book.TXT");
  EXPECT_FALSE(planned(std::nullopt, d + "book.TXT").refusal);
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> itself = {
      {d, std::nullopt}, {std::nullopt, d + "NOTES.TXT"}};
  if (!kWindows) {  // links are not made on Windows
    std::filesystem::create_directory_symlink(dir.path(), dir.file("here"));
    itself.insert(itself.end(), {{d + "here", std::nullopt}, {std::nullopt, d + "here/notes.txt"}});
  }
  for (const auto& [outputDir, file] : itself) {
    EXPECT_NE(planned(outputDir, file).refusal.value_or("").find("refusing to overwrite the input with its own output"),
              std::string::npos)
        << outputDir.value_or("") << file.value_or("");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("new")));  // planning makes nothing
}

TEST(JobPlan, TheLogMayBeNoInputOutputOrDocument) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  dir.write("A.89T", "**TI92P*");
  dir.write("B.89T", "bare");
  dir.write("old.log",
            "Conversion de A.89T d\x82"
            "but\x82"
            "e \x85 10:00:00...\r\nConversion termin");
  dir.write("fake.log", "Conversion de ...\r\n");
  dir.write("empty.log", "");
  const std::vector<std::pair<std::string, bool>> logs = {
      {d + "B.89T", true},    {d + "b.txt", true},    {d + "A.89T", true},     {d + "old.log", false},
      {d + "new.log", false}, {d + "fake.log", true}, {d + "empty.log", false}};
  for (const auto& [log, refused] : logs) {
    BatchOptions options = optionsFor({d + "B.89T"});
    options.logFile = log;
    EXPECT_EQ(planJobs(options).usageError.has_value(), refused) << log;
  }
}

// The names stored in a group become names of files: on Windows those that
// no file may have are refused before anything is opened, as bad file
// names; elsewhere they are names like any other.
TEST(JobPlan, GroupNamesThatNoFileMayHaveAreRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* folder;
    const char* name;
    const char* windowsRefusal;  // nullptr: converted
  };
  const char* const kColon = "bad file name: the variable's name holds ':', which Windows allows in no file name";
  const char* const kDevice = "bad file name: the variable's name is a device name on Windows, which no file can have";
  const Case cases[] = {
      {"main", "a:b", kColon},
      {"main", "a*b", "bad file name: the variable's name holds '*', which Windows allows in no file name"},
      {"main", "a?b", "bad file name: the variable's name holds '?', which Windows allows in no file name"},
      {"main", "a|b", "bad file name: the variable's name holds '|', which Windows allows in no file name"},
      {"main", "a\"b", "bad file name: the variable's name holds '\"', which Windows allows in no file name"},
      {"main", "con", kDevice},
      {"main", "NUL", kDevice},
      {"main", "Aux", kDevice},
      {"main", "prn", kDevice},
      {"main", "com1", kDevice},
      {"main", "lpt1", kDevice},
      {"main", "conin$", kDevice},
      {"con", "livre", "bad file name: the folder's name is a device name on Windows, which no file can have"},
      {"a<b", "livre", "bad file name: the folder's name holds '<', which Windows allows in no file name"},
      {"main", "fine", nullptr},
  };
  std::vector<testkit::VariableToWrite> variables;
  for (const Case& c : cases) variables.push_back({c.folder, c.name, testkit::textType, " texte\r", 0, 0});
  TempDir dir;
  dir.write("DEVC.89G", testkit::groupFile(variables));
  BatchOptions options = optionsFor({(dir.path() / "DEVC.89G").string()});
  options.outputDir = dir.path().string();
  const JobPlan plan = planJobs(options);
  ASSERT_FALSE(plan.usageError);
  ASSERT_EQ(plan.jobs.size(), std::size(cases));
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.folder) + "\\" + c.name);
    if (kWindows && c.windowsRefusal != nullptr) {
      EXPECT_EQ(plan.jobs[i].refusal, std::optional<std::string>(c.windowsRefusal));
      EXPECT_EQ(plan.jobs[i].outputName, "");
    } else {
      EXPECT_EQ(plan.jobs[i].refusal, std::nullopt);
      EXPECT_EQ(plan.jobs[i].outputName,
                pathInDirectory(pathInDirectory(pathInDirectory(dir.path().string(), "DEVC"), c.folder),
                                std::string(c.name) + ".TXT"));
    }
  }
  // Nothing was made: planning opens no output.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A device is a log on every system; on Windows a device's name that also
// reads as a file's is refused with the plan, before anything is opened.
TEST(JobPlan, ADeviceIsALogButADeviceNameWithAnExtensionIsNot) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  dir.write("B.89T", "bare");
  const std::pair<std::string, bool> logs[] = {
      {kWindows ? "NUL" : "/dev/null", false},
      {d + "nul.txt", kWindows},
      {d + "CON", kWindows},
      {d + "con.log", kWindows},
      {d + "console.log", false},
  };
  for (const auto& [log, refused] : logs) {
    BatchOptions options = optionsFor({d + "B.89T"});
    options.logFile = log;
    const std::optional<std::string> error = planJobs(options).usageError;
    EXPECT_EQ(error.has_value(), refused) << log << ": " << error.value_or("");
    if (error) {
      EXPECT_NE(error->find(", as Windows reads a device's name with an extension or in a folder"), std::string::npos);
    }
  }
}

// The permissions kept are POSIX mode bits; a Windows file has none to keep.
constexpr auto kOwnerReadWriteOthersRead =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::others_read;

TEST(OutputTarget, TemporaryFileBesideTheTargetIsRemovedUnlessMoved) {
  TempDir dir;
  dir.write("OUT.TXT", "old");
  std::filesystem::permissions(dir.file("OUT.TXT"), kOwnerReadWriteOthersRead);
  const OutputTarget target = checkOutputTarget(dir.file("OUT.TXT").string());
  std::string kept;
  {
    TemporaryFile dropped = TemporaryFile::besideTarget(target);
    EXPECT_EQ(std::filesystem::path(dropped.path()).filename().string().rfind(".OUT.TXT.vel2lis-", 0), 0u);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  TemporaryFile moved = TemporaryFile::besideTarget(target);
  std::unique_ptr<OutputFile> file = moved.takeFile();
  file->write("new");
  file->close();
  moved.moveTo(target.path);
  EXPECT_EQ(dir.read("OUT.TXT"), "new");
#ifndef _WIN32
  EXPECT_EQ(target.mode, 0604u);
  EXPECT_EQ(std::filesystem::status(dir.file("OUT.TXT")).permissions(), kOwnerReadWriteOthersRead);
#endif
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(OutputTarget, AFailedMoveLeavesNoTemporaryBehind) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("OUT.TXT/inside"));
  TemporaryFile temporary = TemporaryFile::besideTarget(OutputTarget{dir.file("OUT.TXT").string(), std::nullopt});
  EXPECT_THROW(temporary.moveTo(dir.file("OUT.TXT").string()), Failure);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The output directory is moved away and a link put in its place while the
// document converts: the file ends where it was made, or is removed there,
// and nothing lands where the link leads.
TEST(OutputTarget, ADirectoryMovedDuringTheConversionKeepsItsFile) {
  if (!kSymbolicLinks) GTEST_SKIP() << "POSIX only: a directory link needs a symbolic link, which wine does not make";
  TempDir dir;
  for (const bool keep : {true, false}) {
    std::filesystem::remove_all(dir.file("out"));
    std::filesystem::remove_all(dir.file("moved"));
    std::filesystem::remove_all(dir.file("elsewhere"));
    std::filesystem::create_directories(dir.file("out"));
    std::filesystem::create_directories(dir.file("elsewhere"));
    const std::string target = dir.file("out/OUT.TXT").string();
    {
      TemporaryFile temporary = TemporaryFile::besideTarget(checkOutputTarget(target));
      std::unique_ptr<OutputFile> file = temporary.takeFile();
      file->write("converted");
      file->close();
      std::filesystem::rename(dir.file("out"), dir.file("moved"));
      std::filesystem::create_directory_symlink("elsewhere", dir.file("out"));
      if (keep) temporary.moveTo(target);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("elsewhere"))) << keep;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("moved")), {}), keep ? 1 : 0) << keep;
    if (keep) {
      EXPECT_EQ(testkit::readFile(dir.file("moved/OUT.TXT")), "converted");
    }
  }
}

}  // namespace
}  // namespace vel2lis
