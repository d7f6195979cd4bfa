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

// How a script runs a program as a user other than the files' owner: as
// root, as nobody, on a copy of the program that nobody can reach (the build
// may lie in a folder only its owner can enter); as anyone else, as is.
class AsOtherUser {
 public:
  explicit AsOtherUser(const std::string& programPath) : program_("'" + programPath + "'") {
    if (::getuid() != 0) return;
    prefix_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    std::filesystem::permissions(programDir_.path(), std::filesystem::perms::all);
    const std::filesystem::path copy = programDir_.file(std::filesystem::path(programPath).filename().string());
    std::filesystem::copy_file(programPath, copy);
    program_ = "'" + copy.string() + "'";
  }
  bool isOther() const noexcept { return !prefix_.empty(); }
  // What a script starts the command with, and the program it runs.
  const std::string& prefix() const noexcept { return prefix_; }
  const std::string& program() const noexcept { return program_; }

 private:
  TempDir programDir_;
  std::string prefix_;
  std::string program_;
};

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

// A file another user owns, writable by that user alone, in a folder anyone
// may write in: a program run by someone else must refuse to replace it,
// though the folder would let it put a file of its own in its place.
TEST(BatchPermissions, AnotherUsersFileIsNeverReplaced) {
  struct Case {
    const char* program;
    const char* command;
  };
  const Case cases[] = {
      {"batch", "-q B.89T"},
      {"interactive", "B.89T"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const bool batchProgram = std::string_view(c.program) == "batch";
    const AsOtherUser user(batchProgram ? kBatch : kInteractive);
    if (!user.isOther()) GTEST_SKIP() << "needs root, to own a file that nobody then tries to replace";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    writeFile(dir.file("B.89T"), kBareText);
    writeFile(dir.file("B.TXT"), "precious");
    std::filesystem::permissions(dir.file("B.89T"),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_read);
    std::filesystem::permissions(dir.file("B.TXT"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const auto result = shell(dir, user.prefix() + user.program() + " " + c.command, "n");
    EXPECT_NE(result.err.find("permission denied"), std::string::npos) << c.program << ": " << result.err;
    if (batchProgram) {
      EXPECT_NE(result.exitStatus, 0) << c.program;
    }
    EXPECT_EQ(readFile(dir.file("B.TXT")), "precious") << c.program;
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("B.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << c.program;
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"B.89T", "B.TXT"})) << c.program;
  }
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

// Standard input and standard output opened on one file, for reading and
// writing or for appending: the document would be written over itself.
TEST(BatchStandardOutput, StandardInputAndOutputThatAreOneFileAreAUsageError) {
  TempDir dir;
  writeFile(dir.file("C.89T"), kBook);
  std::filesystem::create_symlink("C.89T", dir.file("link.89T"));
  for (const std::string script : {"\"$1\" -q - < C.89T 1<> C.89T", "\"$1\" -q - < C.89T >> C.89T",
                                   "\"$1\" -q - < link.89T >> C.89T", "\"$1\" -q - A.89T < C.89T 1<> link.89T"}) {
    const auto result = shell(dir, script);
    EXPECT_EQ(result.exitStatus, 2) << script << "\n" << result.err;
    EXPECT_EQ(result.err, "vel2lis-batch: standard output is standard input\nTry 'vel2lis-batch --help'.\n") << script;
    EXPECT_EQ(readFile(dir.file("C.89T")), kBook) << script;
  }
  // A copy of it is another file.
  writeFile(dir.file("D.89T"), kBook);
  const auto copy = shell(dir, "\"$1\" -q - < C.89T >> D.89T");
  EXPECT_EQ(copy.exitStatus, 0) << copy.err;
  EXPECT_EQ(readFile(dir.file("D.89T")).substr(0, kBook.size() + 4), kBook + "\xB3- -");
}

// The log under any name of standard output, be it a pipe or a FIFO, while
// a document goes there would be mixed into the document.
TEST(BatchStandardOutput, ALogThatNamesStandardOutputIsAUsageErrorWhenADocumentGoesThere) {
  TempDir dir;
  writeFile(dir.file("B.89T"), kBook);
  writeFile(dir.file("A.89T"), kBook);
  ASSERT_EQ(::mkfifo(dir.file("p").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"{ \"$1\" -q --log /dev/stdout - < B.89T; echo $? > rc; } | cat > piped.out", "/dev/stdout"},
      {"{ \"$1\" -q --log /dev/fd/1 - < B.89T; echo $? > rc; } | cat > piped.out", "/dev/fd/1"},
      {"{ \"$1\" -q --log /proc/self/fd/1 - A.89T < B.89T; echo $? > rc; } | cat > piped.out", "/proc/self/fd/1"},
      {"cat p > piped.out & \"$1\" -q --log p - < B.89T > p; echo $? > rc; wait", "p"},
  };
  for (const auto& [script, log] : runs) {
    const auto result = shell(dir, script);
    EXPECT_EQ(readFile(dir.file("rc")), "2\n") << script << "\n" << result.err;
    EXPECT_EQ(result.err, "vel2lis-batch: standard output is the log file " + log + "\nTry 'vel2lis-batch --help'.\n")
        << script;
    EXPECT_EQ(readFile(dir.file("piped.out")), "") << script;
    EXPECT_FALSE(std::filesystem::exists(dir.file("A.TXT"))) << script;
  }
  // The log on standard output is fine while no document goes there, and
  // so is a log elsewhere while one does.
  const auto logOnly = shell(dir, "\"$1\" -q --log /dev/stdout A.89T | cat > piped.out");
  EXPECT_EQ(logOnly.err, "");
  EXPECT_EQ(readFile(dir.file("piped.out")).find("Conversion de A.89T d\x82"), 0u) << readFile(dir.file("piped.out"));
  const auto documentOnly = shell(dir, "{ \"$1\" -q --log run.log - < B.89T; echo $? > rc; } | cat > piped.out");
  EXPECT_EQ(readFile(dir.file("rc")), "0\n") << documentOnly.err;
  EXPECT_EQ(readFile(dir.file("piped.out")).substr(0, 4), "\xB3- -");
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

// A run killed while it converts standard input leaves nothing in the
// temporary directory, whether standard input is a file or a pipe.
TEST(BatchLeftovers, ARunKilledOnStandardInputLeavesNoSpool) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("tmp"));
  std::string text;
  while (text.size() < 80'000'000) text += " Une ligne du livre, assez longue pour durer #Z\r\n";
  writeFile(dir.file("BIG.89T"), text);
  for (const std::string run : {"\"$1\" -q - < BIG.89T > out &", "cat BIG.89T | \"$1\" -q - > out &"}) {
    // Killed once it holds a file in the temporary directory open.
    const auto killed = shell(dir, "export TMPDIR=\"$PWD/tmp\"; " + run +
                                       " pid=$!; "
                                       "while kill -0 $pid && ! ls -l /proc/$pid/fd | grep -q \"$TMPDIR/\"; do "
                                       "sleep 0.01; done; kill -9 $pid; wait $pid; echo $?; ls -A tmp");
    EXPECT_EQ(killed.out, "137\n") << run << "\n" << killed.err;
  }
}

// A plain file on standard input is read where it lies, from where its
// offset stands, never copied: a limit on the size of the files the run
// writes meets only the output.
TEST(BatchStandardInput, APlainFileIsReadInPlaceFromWhereItsOffsetStands) {
  TempDir dir;
  const std::string first = " Une ligne\r\n";
  writeFile(dir.file("Z.89T"), first + std::string(3'000'000, '\0') + " Deux\r\n");
  writeFile(dir.file("REST.89T"), kBareText);
  writeFile(dir.file("SKIPPED.89T"), first + kBareText);
  ASSERT_EQ(shell(dir, "\"$1\" -q - < Z.89T > expected.out").exitStatus, 0);
  ASSERT_EQ(shell(dir, "\"$1\" -q - < REST.89T > rest.out").exitStatus, 0);
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"ulimit -f 200 && exec \"$1\" -q - < Z.89T > got.out", "expected.out"},
      {"{ dd bs=12 count=1 of=/dev/null 2>/dev/null; exec \"$1\" -q -; } < SKIPPED.89T > got.out", "rest.out"},
  };
  for (const auto& [script, expected] : runs) {
    const auto result = shell(dir, script);
    EXPECT_EQ(result.exitStatus, 0) << script << "\n" << result.err;
    EXPECT_EQ(result.err, "") << script;
    EXPECT_EQ(readFile(dir.file("got.out")), readFile(dir.file(expected))) << script;
  }
}

// Where no file without a name can be had, a spool is named with this host
// and process: the next run on standard input removes those of ended runs
// and says so, and leaves those of live processes and other hosts.
TEST(BatchLeftovers, TheNamedSpoolsOfAKilledRunAreRemovedByTheNextOnStandardInput) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("tmp"));
  const auto exited = shell(dir, "sh -c 'echo $$'");
  const std::string pid = exited.out.substr(0, exited.out.find('\n'));
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  auto named = [&](const std::string& purpose, const std::string& process, const std::string& hostName) {
    return ".vel2lis-batch-" + purpose + ".vel2lis-" + hostName + "-" + process + "-Qz09ab";
  };
  const std::vector<std::string> stale = {named("stdin", pid, host), named("stdout", pid, host),
                                          named("held", pid, host)};
  const std::vector<std::string> kept = {named("stdout", std::to_string(::getpid()), host),
                                         named("stdin", pid, "0ther-host")};
  for (const std::string& name : stale) writeFile(dir.file("tmp") / name, "half a spool");
  for (const std::string& name : kept) writeFile(dir.file("tmp") / name, "x");
  writeFile(dir.file("B.89T"), kBook);
  const auto result = shell(dir, "TMPDIR=\"$PWD/tmp\" exec \"$1\" -q - < B.89T > out");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::string notes;
  for (const std::string& name : stale) {
    notes += "vel2lis-batch: note: removed " + dir.file("tmp").string() + "/" + name + ", left unfinished by process " +
             pid + " of this host, which has ended\n";
  }
  EXPECT_EQ(result.err, notes);
  std::vector<std::string> left = kept;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(namesIn(dir.file("tmp")), left);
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
  const AsOtherUser user(kBatch);
  if (user.isOther()) std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  for (const char* limit : {"1", "2", "3"}) {
    // A leak check at the end (AddressSanitizer builds) needs a thread of
    // its own, which the limit refuses.
    const auto result =
        shell(dir, "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"; " + user.prefix() +
                       "bash -c 'ulimit -u " + limit + " && exec \"$0\" -q -j 4 B.89T S.89T' " + user.program());
    EXPECT_EQ(result.exitStatus, 0) << limit << ": " << result.err;
    EXPECT_EQ(readFile(dir.file("S.TXT")), smallOut) << limit;
    EXPECT_EQ(readFile(dir.file("B.TXT")), bigOut) << limit;
    EXPECT_EQ(namesIn(dir.path()).size(), 4u) << limit;
    std::filesystem::remove(dir.file("B.TXT"));
    std::filesystem::remove(dir.file("S.TXT"));
  }
}

// Under a limit on the address space, jobs and threads that cannot get
// their memory mean fewer documents at a time, then one thread: never a
// failed document. Messages, log and outputs are those of -j 1, at limits
// from about what one job needs to well above it. (The sanitizers reserve
// more address space than any such limit leaves.)
TEST(BatchMemory, AnAddressSpaceLimitGivesTheOutputsOfOneJob) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers cannot run under a limit on the address space";
#else
  TempDir dir;
  std::filesystem::create_directories(dir.file("one"));
  std::filesystem::create_directories(dir.file("limited"));
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int line = 0; line < 200 + (i * 37) % 1500; ++line) {
      text += " Ligne " + std::to_string(line) + " du livre #Z &x &Cx\r\n";
    }
    writeFile(dir.file("D" + std::to_string(1000 + i) + ".89T"), text);
  }
  const auto one = shell(dir, "exec \"$1\" -j 1 -o one --log one.log D*.89T");
  ASSERT_EQ(one.exitStatus, 0);
  for (const char* limit : {"40000", "65000", "90000", "200000", "500000"}) {
    const auto limited =
        shell(dir, std::string("ulimit -v ") + limit + " && exec \"$1\" -j 15 -o limited --log limited.log D*.89T");
    EXPECT_EQ(limited.exitStatus, 0) << limit;
    EXPECT_EQ(testkit::occurrences(limited.err, "out of memory"), 0u) << limit;
    EXPECT_TRUE(limited.err == one.err) << limit << ": the messages differ from those of -j 1";
    EXPECT_TRUE(readFile(dir.file("limited.log")) == readFile(dir.file("one.log"))) << limit << ": the logs differ";
    std::size_t same = 0;
    for (int i = 0; i < 300; ++i) {
      const std::string name = "D" + std::to_string(1000 + i) + ".TXT";
      const std::filesystem::path output = dir.file("limited") / name;
      if (std::filesystem::exists(output) && readFile(output) == readFile(dir.file("one") / name)) ++same;
      std::filesystem::remove(output);
    }
    EXPECT_EQ(same, 300u) << limit;
  }
#endif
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
