// The batch program in a hostile setting: a umask that keeps others out,
// group names that climb out of their folder, a log named like a document,
// standard output that is one of the run's files. Nothing may be left open
// to others, written outside its folder, or lost while the run says success.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calculator_file.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::batch;
using testkit::kBatch;
using testkit::kFixedTime;
using testkit::kInteractive;
using testkit::readFile;
using testkit::runProcess;
using testkit::TempDir;
using testkit::VariableToWrite;
using testkit::writeFile;

const std::string kBook = "**TI92P*" + std::string(82, '\0') + " Un livre #Z &x\r &Cx\r";
const std::string kBareText = " Une ligne\r\n Deux\r\n";

testkit::ProcessResult shell(const TempDir& dir, const std::string& script, const std::string& input = "") {
  return runProcess("/bin/sh", {"-c", script, kInteractive, kBatch}, dir.path().string(), input, kFixedTime);
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) < 0) return 0;
  return static_cast<unsigned>(info.st_mode & 07777);
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    names.push_back(entry.path().lexically_relative(directory).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Many jobs at once, each making its temporary and its folders: every one
// keeps to the umask the run was started with.
TEST(BatchPermissions, EveryOutputAndFolderKeepsTheUmaskWhateverTheJobs) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) writeFile(dir.file("F" + std::to_string(i) + ".89T"), kBook);
  const VariableToWrite variable{"main", "livre", testkit::textType, " Un livre\r"};
  const VariableToWrite other{"autre", "livre", testkit::textType, " Deux\r"};
  for (int i = 0; i < 40; ++i)
    writeFile(dir.file("G" + std::to_string(i) + ".89G"), testkit::groupFile({variable, other}));
  const auto result = shell(dir, "umask 077 && exec \"$1\" -q -j 8 F*.89T G*.89G");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  std::map<unsigned, int> modes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".TXT") || entry.is_directory()) ++modes[modeOf(entry.path())];
  }
  EXPECT_EQ(modes, (std::map<unsigned, int>{{0600u, 200 + 80}, {0700u, 40 * 3}}));
}

// A group's folder is its name less the last four characters: a name that
// leaves "", "." or ".." there, or a folder that leads outside through a
// link, is an error for that group, and nothing at all is written for it.
struct ClimbingCase {
  const char* name;
  const char* group;  // the group file, in in/
  const char* link;  // made in out/ before the run, leading to ../elsewhere
};

void PrintTo(const ClimbingCase& c, std::ostream* out) { *out << c.name; }

class BatchGroupFolders : public ::testing::TestWithParam<ClimbingCase> {};

TEST_P(BatchGroupFolders, NeverWriteOutsideTheOutputDirectory) {
  const ClimbingCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir.file("in"));
  std::filesystem::create_directories(dir.file("out"));
  std::filesystem::create_directories(dir.file("elsewhere"));
  std::filesystem::create_directories(dir.file("main"));
  writeFile(dir.file("main/livre1.TXT"), "precious");
  if (*c.link != '\0') std::filesystem::create_directory_symlink("../elsewhere", dir.file("out") / c.link);
  const VariableToWrite variable{"main", "livre1", testkit::textType, " Un livre\r"};
  writeFile(dir.file("in") / c.group, testkit::groupFile({variable, {"main", "livre2", testkit::textType, " 2\r"}}));
  writeFile(dir.file("in/OK.89T"), kBook);
  const auto result = batch(dir, {"-q", "-o", "out", std::string("in/") + c.group, "in/OK.89T"});
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find(std::string("in/") + c.group + ":main\\livre1: error: "), std::string::npos) << result.err;
  EXPECT_EQ(readFile(dir.file("main/livre1.TXT")), "precious");
  EXPECT_TRUE(namesIn(dir.file("elsewhere")).empty());
  std::vector<std::string> expected = {"OK.TXT"};
  if (*c.link != '\0') expected.insert(expected.begin(), c.link);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir.file("out")), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchGroupFolders,
                         ::testing::Values(ClimbingCase{"dot_dot", "...89G", ""}, ClimbingCase{"dot", "..89G", ""},
                                           ClimbingCase{"folder_is_a_link_outside", "LIB.89G", "LIB"}));

TEST(BatchGroupFolders, AVariableFolderOrOutputThatLeadsOutsideIsAnError) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("out/LIB/autre"));
  std::filesystem::create_directories(dir.file("elsewhere"));
  writeFile(dir.file("elsewhere/kept.TXT"), "kept");
  std::filesystem::create_directory_symlink("../../elsewhere", dir.file("out/LIB/main"));
  std::filesystem::create_symlink("../../../elsewhere/kept.TXT", dir.file("out/LIB/autre/livre3.TXT"));
  writeFile(dir.file("LIB.89G"), testkit::groupFile({{"main", "livre1", testkit::textType, " Un\r"},
                                                     {"autre", "livre2", testkit::textType, " Deux\r"},
                                                     {"autre", "livre3", testkit::textType, " Trois\r"}}));
  const auto result = batch(dir, {"-q", "-o", "out", "LIB.89G"});
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find("LIB.89G:main\\livre1: error: the output would lie outside"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("LIB.89G:autre\\livre3: error: the output would lie outside"), std::string::npos)
      << result.err;
  EXPECT_EQ(namesIn(dir.file("elsewhere")), std::vector<std::string>{"kept.TXT"});
  EXPECT_EQ(readFile(dir.file("elsewhere/kept.TXT")), "kept");
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/LIB/autre/livre2.TXT")));
}

// --log replaces only a log of these programs or an empty file: a
// document, bare text or not, stays as it was.
TEST(BatchLog, OnlyAnEmptyFileOrALogIsReplaced) {
  TempDir dir;
  writeFile(dir.file("BOOK.89T"), kBook);
  writeFile(dir.file("A.89T"), kBareText);
  writeFile(dir.file("notes"), "Conversion de rien");
  writeFile(dir.file("empty.log"), "");
  for (const std::string name : {"A.89T", "notes"}) {
    const auto refused = batch(dir, {"-q", "--log", name, "BOOK.89T"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err, "vel2lis-batch: " + name + " exists and is not a log\nTry 'vel2lis-batch --help'.\n");
  }
  EXPECT_EQ(readFile(dir.file("A.89T")), kBareText);
  EXPECT_EQ(readFile(dir.file("notes")), "Conversion de rien");
  EXPECT_FALSE(std::filesystem::exists(dir.file("BOOK.TXT")));

  ASSERT_EQ(batch(dir, {"-q", "--log", "empty.log", "BOOK.89T"}).exitStatus, 0);
  const std::string log = readFile(dir.file("empty.log"));
  EXPECT_EQ(log.find("Conversion de BOOK.89T d\x82"), 0u) << log;
  writeFile(dir.file("BOOK.89T"), kBareText);
  ASSERT_EQ(batch(dir, {"-q", "--log", "empty.log", "BOOK.89T"}).exitStatus, 0) << "a log is replaced";
  EXPECT_NE(readFile(dir.file("empty.log")), log);
  // The interactive program's log is a log too.
  ASSERT_EQ(runProcess(kInteractive, {"BOOK.89T"}, dir.path().string(), "x", kFixedTime).exitStatus, 0);
  EXPECT_EQ(batch(dir, {"-q", "--log", "LOG.TXT", "BOOK.89T"}).exitStatus, 0);
  EXPECT_EQ(batch(dir, {"-q", "--log", "/dev/null", "BOOK.89T"}).exitStatus, 0) << "a device stays allowed";
}

// Standard output that is a plain file is one of the run's files: the log,
// an input or another output there would be lost with a success reported.
TEST(BatchStandardOutput, APlainFileThatIsAnotherFileOfTheRunIsAUsageError) {
  TempDir dir;
  writeFile(dir.file("B.89T"), kBook);
  writeFile(dir.file("A.89T"), kBook);
  writeFile(dir.file("L.LOG"), "");
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"\"$1\" --log L.LOG - < B.89T >> L.LOG", "L.LOG"},
      {"\"$1\" - A.89T < B.89T >> A.TXT", "A.TXT"},
      {"\"$1\" - A.89T < B.89T >> A.89T", "A.89T"},
  };
  for (const auto& [script, clash] : runs) {
    writeFile(dir.file("A.TXT"), "old output");
    const auto result = shell(dir, script);
    EXPECT_EQ(result.exitStatus, 2) << script << "\n" << result.err;
    EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(clash), std::string::npos) << result.err;
    EXPECT_EQ(readFile(dir.file("A.TXT")), "old output") << script;
    EXPECT_EQ(readFile(dir.file("A.89T")), kBook) << script;
  }
  EXPECT_EQ(readFile(dir.file("L.LOG")), "");
  const auto elsewhere = shell(dir, "\"$1\" -q - A.89T < B.89T > other.out");
  EXPECT_EQ(elsewhere.exitStatus, 0) << elsewhere.err;
  EXPECT_EQ(readFile(dir.file("other.out")).substr(0, 4), "\xB3- -");
}

// The length of text up to and with its count-th CR LF.
std::size_t afterLineEnds(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) at = text.find("\r\n", at) + 2;
  return at;
}

// A disk that fills is told at the first line not completely written, a
// few blocks after the write that failed; what --keep-partial keeps is
// exactly the lines before it.
TEST(BatchFullDisk, TheLineToldIsTheFirstNotCompletelyWrittenAndPartialHoldsTheLinesBefore) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 60000; ++i) text += " Ligne " + std::to_string(i) + " du livre\r\n";
  writeFile(dir.file("BOOK.89T"), text);
  ASSERT_EQ(batch(dir, {"-q", "BOOK.89T"}).exitStatus, 0);
  const std::string whole = readFile(dir.file("BOOK.TXT"));
  std::filesystem::remove(dir.file("BOOK.TXT"));
  for (const char* limit : {"700", "1500"}) {  // blocks of 512 bytes: several of the file layer's blocks
    const auto result = shell(dir, std::string("ulimit -f ") + limit + " && exec \"$1\" -q --keep-partial BOOK.89T");
    ASSERT_EQ(result.exitStatus, 1) << result.err;
    const std::string prefix = "BOOK.89T:";
    ASSERT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
    const std::size_t line = std::stoul(result.err.substr(prefix.size()));
    EXPECT_EQ(result.err, prefix + std::to_string(line) + ": error: disk full\n");
    const std::string kept = readFile(dir.file("BOOK.TXT"));
    // The title line, then the lines before the one told.
    EXPECT_EQ(kept.size(), afterLineEnds(whole, line)) << limit;
    EXPECT_EQ(kept, whole.substr(0, kept.size())) << limit;
    // The write that met the limit stored what the limit let through, in
    // the middle of one of the file layer's blocks: the line told is the
    // one that runs on past the limit.
    const std::size_t stored = std::stoul(limit) * 512;
    EXPECT_LE(kept.size(), stored) << limit;
    EXPECT_GT(afterLineEnds(whole, line + 1), stored) << limit << ": line " << line << " was stored whole";
  }
}

// Output names up to the longest a directory takes: the temporary beside
// each fits too.
TEST(BatchLongNames, AnOutputNameOfUpTo255BytesIsWritten) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (const std::size_t length : {240u, 250u, 254u, 255u}) {
    inputs.push_back(std::string(length - 4, 'n').replace(0, 3, std::to_string(length)) + ".89T");
    writeFile(dir.file(inputs.back()), kBareText);
  }
  inputs.insert(inputs.begin(), "-q");
  const auto result = batch(dir, inputs);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    const std::string output = inputs[i].substr(0, inputs[i].size() - 4) + ".TXT";
    EXPECT_TRUE(std::filesystem::exists(dir.file(output))) << output.size();
  }
  EXPECT_EQ(namesIn(dir.path()).size(), 2 * (inputs.size() - 1));
}

// A run killed while it writes leaves its temporary, named with its host and
// process; the next run that writes that output removes it and says so,
// and leaves alone the temporary of a process that still runs or of
// another host.
TEST(BatchLeftovers, TheTemporaryOfAKilledRunIsRemovedByTheNextWithANote) {
  TempDir dir;
  std::string text;
  while (text.size() < 80'000'000) text += " Une ligne du livre, assez longue pour durer #Z\r\n";
  writeFile(dir.file("BIG.89T"), text);
  const auto killed = shell(dir,
                            "\"$1\" -q BIG.89T & pid=$!; "
                            "until ls -a | grep -q '^\\.BIG\\.TXT\\.vel2lis-'; do sleep 0.01; done; "
                            "kill -9 $pid; wait $pid; echo $pid; ls -a | grep '^\\.BIG'");
  std::istringstream lines(killed.out);
  std::string pid, leftover;
  lines >> pid >> leftover;
  ASSERT_FALSE(leftover.empty()) << killed.out << killed.err;
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(leftover.substr(0, leftover.size() - 6), ".BIG.TXT.vel2lis-" + std::string(host) + "-" + pid + "-");
  const std::string live = ".BIG.TXT.vel2lis-" + std::string(host) + "-" + std::to_string(::getpid()) + "-abcdef";
  const std::string otherHost = ".BIG.TXT.vel2lis-0ther-host-" + pid + "-abcdef";
  writeFile(dir.file(live), "x");
  writeFile(dir.file(otherHost), "x");
  writeFile(dir.file("BIG.89T"), kBareText);

  const auto next = batch(dir, {"-q", "BIG.89T"});
  EXPECT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_EQ(next.err, "BIG.89T: note: removed " + leftover + ", left unfinished by process " + pid +
                          " of this host, which has ended\n");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{otherHost, live, "BIG.89T", "BIG.TXT"}));
}

// Few descriptors: the run converts fewer documents at a time rather than
// fail those whose files cannot be opened.
TEST(BatchDescriptors, JobsAreChosenToFitTheDescriptorLimit) {
  TempDir dir;
  std::string text;
  while (text.size() < 2'000'000) text += " Une ligne du livre #Z\r\n";
  for (int i = 0; i < 20; ++i) writeFile(dir.file("F" + std::to_string(i) + ".89T"), text);
  for (const char* script : {"ulimit -n 24 && exec \"$1\" -q F*.89T", "ulimit -n 14 && exec \"$1\" -q -j 16 F*.89T"}) {
    const auto result = shell(dir, script);
    EXPECT_EQ(result.exitStatus, 0) << script << "\n" << result.err;
    EXPECT_EQ(result.err, "") << script;
    EXPECT_EQ(namesIn(dir.path()).size(), 40u) << script;
    for (int i = 0; i < 20; ++i) std::filesystem::remove(dir.file("F" + std::to_string(i) + ".TXT"));
  }
}

// Too few descriptors for even one document at a time: said once, with
// the number the run needs, and nothing converted; the limit it asks for
// is enough.
TEST(BatchDescriptors, TooFewForOneDocumentIsSaidOnceWithTheNumberNeeded) {
#ifdef VEL2LIS_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime cannot check the programs below 8 descriptors (it opens files of its own)";
#endif
  struct Case {
    const char* label;
    int limit;
    std::string redirections;  // made before the limit is set
    std::string command;  // after it
  };
  const Case cases[] = {
      {"files", 5, "", "\"$1\" -q F1.89T F2.89T F3.89T"},
      {"files and a log", 6, "", "\"$1\" -q --log run.log F1.89T F2.89T"},
      {"standard input", 6, "exec < F1.89T > out.txt; ", "\"$1\" -q -"},
      {"standard input and a log", 6, "exec < F1.89T > out.txt; ", "\"$1\" -q --log run.log -"},
  };
  const std::regex refusal(
      "vel2lis-batch: error: too few file descriptors: this run needs ([0-9]+) besides those open, and ([0-9]+) "
      "(is|are) left \\(raise ulimit -n by ([0-9]+)\\)\n");
  for (const Case& c : cases) {
    TempDir dir;
    for (int i = 1; i <= 3; ++i) writeFile(dir.file("F" + std::to_string(i) + ".89T"), kBareText);
    const auto refused = shell(dir, c.redirections + "ulimit -n " + std::to_string(c.limit) + " && exec " + c.command);
    EXPECT_EQ(refused.exitStatus, 2) << c.label << "\n" << refused.err;
    std::smatch numbers;
    ASSERT_TRUE(std::regex_match(refused.err, numbers, refusal)) << c.label << "\n" << refused.err;
    const int raise = std::stoi(numbers[4]);
    EXPECT_EQ(raise, std::stoi(numbers[1]) - std::stoi(numbers[2])) << c.label;
    EXPECT_FALSE(std::filesystem::exists(dir.file("F1.TXT"))) << c.label;
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.log"))) << c.label;
    const auto raised =
        shell(dir, c.redirections + "ulimit -n " + std::to_string(c.limit + raise) + " && exec " + c.command);
    EXPECT_EQ(raised.exitStatus, 0) << c.label << "\n" << raised.err;
    EXPECT_EQ(raised.err, "") << c.label;
  }
}

// No thread, or fewer than asked: the documents are converted all the same,
// by the threads there are or by the program's own. Run as a user with no
// other process (nobody, when the tests run as root) so that the limit is
// exactly the threads that may start.
TEST(BatchThreads, ThreadsThatCannotStartMeanFewerJobsNotAFailure) {
  TempDir dir;
  std::string big;
  while (big.size() < 9'000'000) big += " Une ligne du livre #Z\r\n";
  writeFile(dir.file("B.89T"), big);
  writeFile(dir.file("S.89T"), kBareText);
  ASSERT_EQ(batch(dir, {"-q", "-j", "1", "B.89T", "S.89T"}).exitStatus, 0);
  const std::string bigOut = readFile(dir.file("B.TXT"));
  const std::string smallOut = readFile(dir.file("S.TXT"));
  std::filesystem::remove(dir.file("B.TXT"));
  std::filesystem::remove(dir.file("S.TXT"));
  std::string asUser;
  std::string program = "\"$1\"";
  const TempDir programDir;
  if (::getuid() == 0) {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The build may lie in a folder only its owner can enter (a checkout
    // made with mktemp -d): the other user runs a copy of the program.
    std::filesystem::permissions(programDir.path(), std::filesystem::perms::all);
    std::filesystem::copy_file(kBatch, programDir.file("vel2lis-batch"));
    program = "'" + programDir.file("vel2lis-batch").string() + "'";
  }
  for (const char* limit : {"1", "2", "3"}) {
    // A leak check at the end (AddressSanitizer builds) needs a thread of
    // its own, which the limit refuses.
    const auto result =
        shell(dir, "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"; " + asUser + "bash -c 'ulimit -u " +
                       limit + " && exec \"$0\" -q -j 4 B.89T S.89T' " + program);
    EXPECT_EQ(result.exitStatus, 0) << limit << ": " << result.err;
    EXPECT_EQ(readFile(dir.file("S.TXT")), smallOut) << limit;
    EXPECT_EQ(readFile(dir.file("B.TXT")), bigOut) << limit;
    EXPECT_EQ(namesIn(dir.path()).size(), 4u) << limit;
    std::filesystem::remove(dir.file("B.TXT"));
    std::filesystem::remove(dir.file("S.TXT"));
  }
}

// The log's temporary, left by a killed run, goes the same way.
TEST(BatchLeftovers, TheLogsTemporaryOfAKilledRunIsRemovedWithANote) {
  TempDir dir;
  const auto exited = shell(dir, "sh -c 'echo $$'");  // a process that has ended
  const std::string pid = exited.out.substr(0, exited.out.find('\n'));
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string leftover = ".run.log.vel2lis-" + std::string(host) + "-" + pid + "-Qz09ab";
  writeFile(dir.file(leftover), "half a log");
  writeFile(dir.file("B.89T"), kBareText);
  const auto result = batch(dir, {"-q", "--log", "run.log", "B.89T"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "vel2lis-batch: note: removed " + leftover + ", left unfinished by process " + pid +
                            " of this host, which has ended\n");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"B.89T", "B.TXT", "run.log"}));
}

}  // namespace
}  // namespace vel2lis
