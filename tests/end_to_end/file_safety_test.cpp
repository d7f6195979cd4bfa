// Both programs, run as a careless user or an attacker would run them: links
// to the input, a log named like a document, outputs that collide, closed
// descriptors, full disks, odd things at the output name. No user's file may
// be lost or overwritten by surprise.
#include <gtest/gtest.h>

#include "case_names.hpp"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "process.hpp"
#include "programs.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::batch;
using testkit::kBatch;
using testkit::kExamples;
using testkit::kFixedTime;
using testkit::kInteractive;
using testkit::readFile;
using testkit::runProcess;
using testkit::TempDir;
using testkit::writeFile;

// The count constructor puts 82 real zero bytes in the string, where a plain literal would end at
// the first one. Comparing a file with kBook therefore covers its whole length. The text holds
// codes that the converter reports, so runs without -q have something to say.
const std::string kBook = "**TI92P*" + std::string(82, '\0') + " Un livre #Z &x\r &Cx\r";

// With `sh -c`, the words after the script become $0, $1 and so on. Scripts here write "$0" for
// the interactive program and "$1" for the batch one. They start it with `exec`, so the exit
// status is the program's own and not the shell's.
testkit::ProcessResult shell(const TempDir& dir, const std::string& script, const std::string& input = "") {
  return runProcess("/bin/sh", {"-c", script, kInteractive, kBatch}, dir.path().string(), input, kFixedTime);
}

// Looks at one directory without descending, so a test must pass the very directory where a
// temporary could be left. A name counts if "vel2lis-" occurs anywhere in it.
bool leftTemporaryFiles(const std::filesystem::path& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().find("vel2lis-") != std::string::npos) return true;
  }
  return false;
}

// The interactive program: an output name or LOG.TXT that is the input
// under another name is refused as already open, before it is emptied.
struct LinkCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the suite and made of
  // letters, digits and underscores.
  const char* name;
  const char* link;  // the name that leads to the input
  // False makes a hard link. That has no target path to follow, so comparing resolved names cannot
  // show that it is the input; only the identity of the file can.
  bool symbolic;
  const char* inputDirectory;  // where the input lives, relative to the run
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// LinkCase. Without it, a failing case would be shown as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

class InteractiveLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(InteractiveLinks, NeverEmptyTheInput) {
  const LinkCase& c = GetParam();
  TempDir dir;
  // For "." the directory already exists, which create_directories accepts without an error, so
  // both kinds of case share this line.
  std::filesystem::create_directories(dir.file(c.inputDirectory));
  const std::filesystem::path input = dir.file(c.inputDirectory) / "BOOK.89T";
  writeFile(input, kBook);
  if (c.symbolic) {
    std::filesystem::create_symlink(input, dir.file(c.link));
  } else {
    std::filesystem::create_hard_link(input, dir.file(c.link));
  }
  // The program runs in the top directory whatever the case. With "books" the input lies below it
  // while LOG.TXT is still beside the run, so the link crosses directories.
  const std::string name =
      std::string(c.inputDirectory) == "." ? "BOOK.89T" : std::string(c.inputDirectory) + "/BOOK.89T";
  const auto result = runProcess(kInteractive, {name}, dir.path().string(), "xn");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(readFile(input), kBook) << c.name;
  // The question is the only text counted on to hold a '?'. The key x answers the first one and
  // restarts; the second attempt is refused in the same way, and n ends it with status 0. That
  // makes two marks.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '?'), 2) << "one failure, then N:\n" << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, InteractiveLinks,
                         ::testing::Values(LinkCase{"hard_link_output", "BOOK.TXT", false, "."},
                                           LinkCase{"symlink_output", "BOOK.TXT", true, "."},
                                           LinkCase{"symlink_log", "LOG.TXT", true, "."},
                                           LinkCase{"hard_link_log", "LOG.TXT", false, "."},
                                           LinkCase{"log_links_to_input_elsewhere", "LOG.TXT", true, "books"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A successful run must write through the link, leaving the link itself in place. The later cases
// have names that cannot take a document, and each must lead to the question instead of a wait or
// an overwrite.
TEST(InteractiveOutput, ALinkToAPlainFileIsFollowedAndThingsThatAreNoFileAreRefused) {
  TempDir dir;
  writeFile(dir.file("A.89T"), kBook);
  writeFile(dir.file("elsewhere.txt"), "old");
  std::filesystem::create_symlink("elsewhere.txt", dir.file("A.TXT"));
  ASSERT_EQ(runProcess(kInteractive, {"A.89T"}, dir.path().string(), "k").exitStatus, 0);
  // The literal is split because a hex escape takes every hex digit that follows, and the A of the
  // file name is one. The nine bytes are 1 for \xB3, 5 for A.89T and 3 for " - ".
  EXPECT_EQ(readFile(dir.file("elsewhere.txt")).substr(0, 9),
            "\xB3"
            "A.89T - ");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("A.TXT")));

  // A device, a FIFO and a read-only file at the output name: one failure each.
  writeFile(dir.file("D.89T"), kBook);
  std::filesystem::create_symlink("/dev/null", dir.file("D.TXT"));
  writeFile(dir.file("F.89T"), kBook);
  // A plain blocking open for writing would wait here for a reader that does not come, so this run
  // ending at all is part of what is tested.
  ASSERT_EQ(::mkfifo(dir.file("F.TXT").c_str(), 0600), 0);
  writeFile(dir.file("R.89T"), kBook);
  writeFile(dir.file("R.TXT"), "keep");
  std::filesystem::permissions(dir.file("R.TXT"), std::filesystem::perms::owner_read);
  for (const char* name : {"D.89T", "F.89T", "R.89T"}) {
    const auto result = runProcess(kInteractive, {name}, dir.path().string(), "n");
    EXPECT_EQ(result.exitStatus, 0) << name;
    EXPECT_NE(result.out.find("Voulez-vous continuer?"), std::string::npos) << name;
  }
  EXPECT_EQ(readFile(dir.file("R.TXT")), "keep");
}

// A newly opened file gets the lowest free descriptor. With 0 and 1 closed, the input or the
// output could become standard output, and the banner would then be written into the user's file.
// The search for VELLUMIX in Z.TXT looks for just that.
TEST(ClosedDescriptors, InteractiveProgramConvertsAndNothingLandsOnThem) {
  TempDir dir;
  writeFile(dir.file("Z.89T"), kBook);
  const auto result = shell(dir, "exec \"$0\" Z.89T <&- >&-");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const std::string output = readFile(dir.file("Z.TXT"));
  EXPECT_EQ(output.substr(0, 9), "\xB3Z.89T - ");
  EXPECT_EQ(output.find("VELLUMIX"), std::string::npos) << "the screen landed in the output";
  EXPECT_EQ(readFile(dir.file("LOG.TXT")).find("Conversion de Z.89T"), 0u);
}

// With descriptor 2 closed, the log could be opened as standard error. Messages start with
// "L.89T:", while the log's own first line starts with "Conversion de", so the two checks tell the
// streams apart.
TEST(ClosedDescriptors, BatchMessagesNeverLandInTheLog) {
  TempDir dir;
  writeFile(dir.file("L.89T"), kBook);
  const auto result = shell(dir, "exec \"$1\" --log all.log L.89T 2>&-");
  EXPECT_EQ(result.exitStatus, 0);
  const std::string log = readFile(dir.file("all.log"));
  EXPECT_EQ(log.find("L.89T:"), std::string::npos) << log;
  EXPECT_EQ(log.find("Conversion de L.89T"), 0u);
}

TEST(BatchLog, ALogThatIsAnInputOrAnOutputOrADocumentIsAUsageError) {
  TempDir dir;
  writeFile(dir.file("BOOK.89T"), kBook);
  writeFile(dir.file("A.89T"), kBook);
  writeFile(dir.file("notes.txt"), "bare text, not a calculator file");
  std::filesystem::create_symlink("BOOK.89T", dir.file("link.log"));
  // `--log *.89T` in this directory expands to `--log A.89T BOOK.89T`, which makes a document the
  // log by accident. The third row is that command, and A.89T is not an input in it.
  const std::vector<std::vector<std::string>> runs = {
      {"--log", "BOOK.89T", "BOOK.89T"},  // the input itself
      {"--log", "link.log", "BOOK.89T"},  // the input through a link
      {"--log", "A.89T", "BOOK.89T"},  // what --log *.89T expands to
      {"--log", "BOOK.TXT", "BOOK.89T"},  // the output, renamed over the log
      {"--log=book.txt", "BOOK.89T"},  // the output in another letter case
  };
  for (const auto& args : runs) {
    const auto result = batch(dir, args);
    // Status 2 is for a command line refused as a whole, status 1 for a run in which something
    // failed. The missing BOOK.TXT below confirms that the refusal came before any conversion.
    EXPECT_EQ(result.exitStatus, 2) << args[1];
    EXPECT_NE(result.err.find(" log"), std::string::npos) << result.err;
  }
  EXPECT_EQ(readFile(dir.file("BOOK.89T")), kBook);
  EXPECT_EQ(readFile(dir.file("A.89T")), kBook);
  EXPECT_FALSE(std::filesystem::exists(dir.file("BOOK.TXT")));
}

TEST(BatchLog, AFullDiskIsAnErrorAndExitOne) {
  TempDir dir;
  writeFile(dir.file("BOOK.89T"), kBook);
  // /dev/full can be opened but refuses every write, so the failure appears only once the work is
  // under way. The status is therefore 1, BOOK.TXT still exists, and -q does not silence the
  // error.
  const auto full = batch(dir, {"-q", "--log", "/dev/full", "BOOK.89T"});
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.err, "vel2lis-batch: error: cannot write the log file /dev/full: disk full\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("BOOK.TXT")));

  // A size limit meets the log half-way, as a full file system would.
  std::string big = "12345678\r";
  // The document is 9 + 4000 × 3 = 12,009 bytes. The limit below is 64 × 512 = 32,768 bytes, which
  // the log passes as soon as its 4000 notices average more than about 8 bytes.
  for (int i = 0; i < 4000; ++i) big += "#Q\r";
  writeFile(dir.file("BIG.89T"), big);
  const auto limited = shell(dir, "ulimit -f 64 && exec \"$1\" -q --log big.log BIG.89T");
  // By default the signal for passing a size limit kills the process. A normal exit with 1 shows
  // that the program got the write error instead and reported it.
  EXPECT_EQ(limited.exitStatus, 1);
  EXPECT_NE(limited.err.find("cannot write the log file big.log: disk full"), std::string::npos) << limited.err;
}

TEST(BatchCollisions, InputsSharingAnOutputAreErrorsWhateverTheJobs) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("out"));
  std::filesystem::create_directories(dir.file("b"));
  for (const char* name : {"A.89T", "A.9XT", "b/C.89T", "C.9XT", "OK.89T", "a.89p"}) writeFile(dir.file(name), kBook);
  std::vector<std::string> outcome;
  for (const char* jobs : {"-j1", "-j4"}) {
    const auto result = batch(dir, {jobs, "-q", "A.89T", "A.9XT", "OK.89T", "a.89p"});
    EXPECT_EQ(result.exitStatus, 1);
    // Each error names the first other input that shares the output, in command-line order: A.9XT
    // for A.89T, and A.89T for the other two. The name a.TXT counts as A.TXT because letter case
    // is ignored. OK.89T is still converted, although the status is 1.
    EXPECT_EQ(result.err,
              "A.89T: error: the output A.TXT would also be written from A.9XT; neither is converted\n"
              "A.9XT: error: the output A.TXT would also be written from A.89T; neither is converted\n"
              "a.89p: error: the output A.TXT would also be written from A.89T; neither is converted\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("A.TXT")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.TXT")));
    outcome.push_back(readFile(dir.file("OK.TXT")));
    // -o gathers inputs of two folders into one.
    const auto gathered = batch(dir, {jobs, "-q", "-o", "out", "b/C.89T", "C.9XT"});
    EXPECT_EQ(gathered.exitStatus, 1);
    // With -o the input's folder is dropped from the output name, so b/C.89T and C.9XT both become
    // out/C.TXT.
    EXPECT_NE(gathered.err.find("b/C.89T: error: the output out/C.TXT would also be written from C.9XT"),
              std::string::npos)
        << gathered.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/C.TXT")));
  }
  EXPECT_EQ(outcome[0], outcome[1]);
  // Two outputs that are one file through a link collide too.
  writeFile(dir.file("D.89T"), kBook);
  writeFile(dir.file("E.89T"), kBook);
  writeFile(dir.file("D.TXT"), "old");
  // The names D.TXT and E.TXT differ, so this collision shows only when the link is followed. The
  // old content must survive, since neither input may be converted.
  std::filesystem::create_symlink("D.TXT", dir.file("E.TXT"));
  EXPECT_EQ(batch(dir, {"-q", "D.89T", "E.89T"}).exitStatus, 1);
  EXPECT_EQ(readFile(dir.file("D.TXT")), "old");
}

TEST(BatchOutputs, AnOutputThatLinksToAnotherInputIsRefused) {
  TempDir dir;
  writeFile(dir.file("A.89T"), kBook);
  // The extra word makes the two inputs differ, so B.89T cannot pass the comparison with A's
  // content in it.
  writeFile(dir.file("B.89T"), kBook + "second");
  std::filesystem::create_symlink("B.89T", dir.file("A.TXT"));
  const auto result = batch(dir, {"-q", "A.89T", "B.89T"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(readFile(dir.file("B.89T")), kBook + "second");
  // The error names the file behind the link, not A.TXT. Only A is refused; B is converted in the
  // same run.
  EXPECT_NE(result.err.find("A.89T: error: refusing to overwrite B.89T"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("B.TXT")));
}

struct OutputNameCase {
  const char* name;
  // Runs after OUT.89T is written and before the program starts, so each case decides only what
  // the program finds at the output name.
  std::function<void(const TempDir&)> prepare;  // puts something at OUT.TXT
  const char* error;  // nothing: converted
};

void PrintTo(const OutputNameCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

class BatchOutputNames : public ::testing::TestWithParam<OutputNameCase> {};

TEST_P(BatchOutputNames, ReplaceOnlyAPlainWritableFile) {
  const OutputNameCase& c = GetParam();
  TempDir dir;
  writeFile(dir.file("OUT.89T"), kBook);
  c.prepare(dir);
  const auto result = batch(dir, {"-q", "OUT.89T"});
  if (c.error == nullptr) {
    EXPECT_EQ(result.exitStatus, 0) << result.err;
  } else {
    EXPECT_EQ(result.exitStatus, 1);
    // The whole of standard error is compared, so a refusal must be exactly one line, even under
    // -q.
    EXPECT_EQ(result.err, std::string("OUT.89T: error: ") + c.error + "\n");
  }
  // Checked after successes and refusals alike, since a temporary could be left on either path.
  EXPECT_FALSE(leftTemporaryFiles(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchOutputNames,
    ::testing::Values(
        OutputNameCase{"nothing", [](const TempDir&) {}, nullptr},
        OutputNameCase{"plain_file", [](const TempDir& d) { d.write("OUT.TXT", "old"); }, nullptr},
        OutputNameCase{"read_only_file",
                       [](const TempDir& d) {
                         d.write("OUT.TXT", "old");
                         // Renaming over a file needs write permission on its directory, not on
                         // the file. A read-only output is refused only if its own mode is looked
                         // at.
                         std::filesystem::permissions(d.file("OUT.TXT"), std::filesystem::perms::owner_read);
                       },
                       "permission denied (read-only file)"},
        OutputNameCase{"directory", [](const TempDir& d) { std::filesystem::create_directory(d.file("OUT.TXT")); },
                       "is a directory"},
        OutputNameCase{"fifo", [](const TempDir& d) { ::mkfifo(d.file("OUT.TXT").c_str(), 0600); },
                       "not a regular file"},
        OutputNameCase{"link_to_device",
                       [](const TempDir& d) { std::filesystem::create_symlink("/dev/null", d.file("OUT.TXT")); },
                       "the output name is a link to something other than a plain file"},
        OutputNameCase{"dangling_link",
                       [](const TempDir& d) { std::filesystem::create_symlink("nowhere/x", d.file("OUT.TXT")); },
                       "the output name is a link that leads nowhere"}),
    [](const auto& row) { return std::string(row.param.name); });

// Renaming a finished file onto OUT.TXT would replace the link itself, and a new file would get a
// default mode. The test therefore checks that the link remains, that its target has the new text
// and that the mode is still 0640.
TEST(BatchOutputs, ALinkToAPlainFileReplacesThatFileAndKeepsTheLinkAndTheMode) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("real"));
  writeFile(dir.file("OUT.89T"), kBook);
  writeFile(dir.file("real/target.txt"), "old");
  ::chmod(dir.file("real/target.txt").c_str(), 0640);
  std::filesystem::create_symlink("real/target.txt", dir.file("OUT.TXT"));
  ASSERT_EQ(batch(dir, {"-q", "OUT.89T"}).exitStatus, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("OUT.TXT")));
  EXPECT_EQ(readFile(dir.file("real/target.txt")).substr(0, 11), "\xB3OUT.89T - ");
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("real/target.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Looks beside the link's target, because a rename works only within one file system and a
  // temporary for this output would naturally sit there.
  EXPECT_FALSE(leftTemporaryFiles(dir.file("real")));
}

TEST(BatchNames, AFourByteNameWritesNoHiddenFile) {
  TempDir dir;
  writeFile(dir.file("A.89"), kBook);
  // The output name replaces the last four bytes with .TXT. "A.89" has just four, so nothing is
  // left before the extension.
  const auto result = batch(dir, {"A.89"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "A.89: error: the output name would have no base name (only .TXT)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file(".TXT")));
}

TEST(BatchNames, ControlBytesInNamesReachNeitherTerminalNorLog) {
  TempDir dir;
  // The name holds an escape sequence, a newline and U+009B, a control character that in UTF-8 is
  // the two bytes C2 9B. The literal is split so that the 1 after \x9B is not read as another hex
  // digit.
  const std::string name =
      "E\x1b]0;owned\x07\nX\xC2\x9B"
      "1m.89t";
  writeFile(dir.file(name), kBook);
  const auto result = batch(dir, {"-v", "--log", "all.log", name});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  for (const char c : result.err) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the comparison. The cast
    // lets them through, which is why U+009B needs its own check after the loop.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "raw control byte " << int(byte);
  }
  EXPECT_EQ(result.err.find("\xC2\x9B"), std::string::npos);
  EXPECT_NE(result.err.find("E\\x1b]0;owned\\x07\\x0aX\\xc2\\x9b1m.89t:1: "), std::string::npos) << result.err;
  // One message is one line.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3);
  const std::string log = readFile(dir.file("all.log"));
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

TEST(BatchDirectories, EmptyOrUnusableOutputDirectoryIsAUsageError) {
  TempDir dir;
  writeFile(dir.file("A.89T"), kBook);
  writeFile(dir.file("file"), "x");
  // A.89T is a valid input in every row, so the directory alone causes the error. "file/below"
  // passes through a plain file and "file" is one, which gives two different messages.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-o", "", "A.89T"}, "vel2lis-batch: the output directory is empty (-o '')\n"},
      {{"-o", "file/below", "A.89T"},
       "vel2lis-batch: the output directory 'file/below' cannot be used: Not a directory\n"},
      {{"--output-dir=file", "A.89T"}, "vel2lis-batch: the output directory 'file' is not a directory\n"},
  };
  for (const auto& [args, message] : cases) {
    const auto result = batch(dir, args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, message + "Try 'vel2lis-batch --help'.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("A.TXT")));
}

TEST(BatchTemporaries, RemovedOnFailureAndPrivateInTheTemporaryDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("tmp"));
  writeFile(dir.file("BAD.89T"), "12345678\r#Lopen");
  // Stands in for kFixedTime in these calls, so it sets the date variable itself. TMPDIR points
  // into the test's directory, where leftovers can be seen.
  const std::vector<std::string> environment = {"SOURCE_DATE_EPOCH=1767225600", "TMPDIR=" + dir.file("tmp").string()};
  EXPECT_EQ(runProcess(kBatch, {"BAD.89T"}, dir.path().string(), "", environment).exitStatus, 1);
  EXPECT_FALSE(leftTemporaryFiles(dir.path()));
  // The spool of a piped standard input, while it exists, has no name and
  // is readable by its owner only.
  const auto piped = runProcess("/bin/sh",
                                {"-c",
                                 "(printf '12345678\\rok'; sleep 1) | \"$0\" -q > /dev/null & pid=$!; sleep 0.5; "
                                 "ls -A \"$TMPDIR\"; for fd in /proc/$pid/fd/*; do "
                                 "case $(readlink $fd) in \"$TMPDIR\"/*) stat -L -c '%a spool' $fd;; esac; done | "
                                 "sort -u; wait",
                                 kBatch},
                                dir.path().string(), "", environment);
  // The pipe stays open for a second, so at half a second the program is still reading. `ls` would
  // print any named spool, and the loop finds the open one through /proc, which ties this test to
  // Linux. One line in all proves both points: no name, and mode 600.
  EXPECT_EQ(piped.out, "600 spool\n");
  EXPECT_FALSE(leftTemporaryFiles(dir.file("tmp")));
}

TEST(BatchBreaks, ABreakWhileReadingStandardInputEndsAtOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("tmp"));
  const std::vector<std::string> environment = {"TMPDIR=" + dir.file("tmp").string()};
  // Standard input stays open and silent; the program is sent SIGINT half a
  // second in.
  const auto result =
      runProcess("/bin/sh",
                 {"-c",
                  "mkfifo slow; \"$0\" - < slow & pid=$!; sleep 30 > slow & writer=$!; "
                  "sleep 0.5; kill -INT $pid; wait $pid; echo status=$?; kill $writer && echo before-the-input-ended",
                  kBatch},
                 dir.path().string(), "", environment);
  // 130 is 128 + 2, the number of SIGINT. A shell without job control starts background commands
  // with SIGINT ignored, so the program must take the signal all the same. `kill $writer` succeeds
  // only while the 30-second sleep still runs, which proves the end did not come from the input
  // closing.
  EXPECT_EQ(result.out, "status=130\nbefore-the-input-ended\n") << result.err;
  EXPECT_FALSE(leftTemporaryFiles(dir.file("tmp")));
}

TEST(BatchLog, AFifoWithNoReaderIsRefusedAtOnce) {
  TempDir dir;
  writeFile(dir.file("BOOK.89T"), kBook);
  ASSERT_EQ(::mkfifo(dir.file("log.fifo").c_str(), 0600), 0);
  const auto result = batch(dir, {"-q", "--log", "log.fifo", "BOOK.89T"});
  // The log cannot even be opened, so the status is 2, unlike /dev/full, which opens and then
  // fails with 1. A blocking open would hang here.
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("cannot write the log file log.fifo: device unavailable"), std::string::npos) << result.err;
}

// Held-back messages meet a temporary directory that takes no more (a size
// limit here): every message still arrives, in order, whatever -j.
TEST(BatchMessages, NoneIsLostWhenTheTemporaryDirectoryIsFull) {
  TempDir dir;
  std::string body = "12345678\r";
  // Two unknown codes a line give 12,000 messages a file. Each starts with a prefix such as
  // "N0.89T:2: ", 10 bytes, so they pass the limit of 200 × 512 = 102,400 bytes. A converted
  // document of some 54,000 bytes stays under it, so only held-back messages meet the limit.
  for (int line = 0; line < 6000; ++line) body += "x #y #y\r";
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("N" + std::to_string(i) + ".89T");
    writeFile(dir.file(names.back()), body);
  }
  std::string files;
  for (const std::string& name : names) files += " " + name;
  const auto serial = shell(dir, "exec \"$1\" -j1" + files);
  const auto limited = shell(dir, "ulimit -f 200 && exec \"$1\" -j6" + files);
  EXPECT_EQ(serial.exitStatus, 0);
  EXPECT_EQ(limited.exitStatus, 0);
  EXPECT_EQ(std::count(serial.err.begin(), serial.err.end(), '\n'), 6 * 12000);
  // The -j1 run sets the reference. Equality of the full text covers loss, duplicates and order
  // between files at once.
  EXPECT_EQ(limited.err, serial.err);
}

TEST(BatchMessages, MessagesThatCannotBeWrittenAreAFailure) {
  TempDir dir;
  writeFile(dir.file("BOOK.89T"), kBook);
  // kBook causes messages, and losing them makes the run fail. With -q there is nothing to write,
  // so the same full device does no harm and the status is 0.
  EXPECT_EQ(shell(dir, "exec \"$1\" BOOK.89T 2>/dev/full").exitStatus, 1);
  EXPECT_EQ(shell(dir, "exec \"$1\" -q BOOK.89T 2>/dev/full").exitStatus, 0);
}

// Converting an example, as the README shows, must not replace another one.
TEST(Examples, NoOutputNameMatchesAnotherExampleInAnyLetterCase) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kExamples)) names.push_back(entry.path().filename());
  auto upper = [](std::string text) {
    // std::toupper is defined only for unsigned char values and EOF, so a negative char must be
    // converted first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const std::string& input : names) {
    // The size is unsigned, so subtracting 4 from a shorter name would wrap to a huge count.
    if (input.size() < 4) continue;
    const std::string output = upper(input.substr(0, input.size() - 4) + ".TXT");
    for (const std::string& other : names) {
      if (other != input) {
        // Both sides are in upper case because names that differ only in case count as one:
        // LIVRE.89T gives LIVRE.TXT, so an example called livre.txt would fail here.
        EXPECT_NE(upper(other), output) << input << " would replace " << other;
      }
    }
  }
}

}  // namespace
}  // namespace vel2lis
