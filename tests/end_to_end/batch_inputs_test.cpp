// vel2lis-batch meeting what a person hands it: text files, folders, output
// folders that do not exist yet, a terminal as standard input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "calculator_file.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::batch;
using testkit::kBatch;
using testkit::kExamples;
using testkit::kFixedTime;
using testkit::readFile;
using testkit::runProcess;
using testkit::TempDir;
using testkit::writeFile;

const std::string kBook = "12345678\rUne page #Z\r";
const std::string kGroup = testkit::groupFile({{"main", "livre1", testkit::textType, " Un livre"}});

testkit::ProcessResult shell(const TempDir& dir, const std::string& script, const std::string& input = "") {
  return runProcess("/bin/sh", {"-c", script, kBatch}, dir.path().string(), input, kFixedTime);
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) < 0) return 0;
  return static_cast<unsigned>(info.st_mode & 07777);
}

// Every file below a folder, as paths relative to it, in byte order.
std::vector<std::string> filesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_directory() || entry.is_symlink()) files.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What converting the example's source text gives, through standard input
// under the same name: the file conversions below must give these bytes.
std::string convertedThroughStandardInput(const TempDir& dir, const std::string& name, const std::string& text) {
  const auto piped = batch(dir, {"-q", "--name", name}, text);
  EXPECT_EQ(piped.exitStatus, 0) << piped.err;
  return piped.out;
}

// A .TXT input converts whenever its output cannot be the input.
TEST(BatchTextInputs, ConvertWhenTheOutputGoesElsewhere) {
  TempDir dir;
  const std::string source = readFile(kExamples / "livre-source.txt");
  writeFile(dir.file("livre-source.txt"), source);
  const std::string expected = convertedThroughStandardInput(dir, "livre-source.txt", source);
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"-o", "out", "livre-source.txt"}, "out/livre-source.TXT"},
      {{"--output-dir=out2/", "livre-source.txt"}, "out2/livre-source.TXT"},
      {{"-O", "book.TXT", "livre-source.txt"}, "book.TXT"},
      {{"--output=other.txt", "livre-source.txt"}, "other.txt"},
      {{"-Obelow/x.TXT", "livre-source.txt"}, "below/x.TXT"},
  };
  std::filesystem::create_directory(dir.file("below"));
  for (const Case& c : cases) {
    const auto result = batch(dir, c.args);
    EXPECT_EQ(result.exitStatus, 0) << c.output << ": " << result.err;
    EXPECT_EQ(readFile(dir.file(c.output)), expected) << c.output;
    // -O names the output whatever the input's name: no warning of what it drops.
    EXPECT_EQ(result.err.find("drops"), std::string::npos) << result.err;
  }
  EXPECT_EQ(readFile(dir.file("livre-source.txt")), source);
  // A name of four characters or fewer forms no output name, but -O needs none.
  writeFile(dir.file("ab"), kBook);
  const auto shortName = batch(dir, {"-q", "-O", "ab.TXT", "ab"});
  EXPECT_EQ(shortName.exitStatus, 0) << shortName.err;
  EXPECT_EQ(readFile(dir.file("ab.TXT")).substr(0, 4),
            "\xB3"
            "AB ");
}

// The output is never the input, under any of its names: the folder itself,
// a link to the folder, another case of the name, a hard link, a link to
// the file, the file standard input is read from.
TEST(BatchTextInputs, NeverTheInputUnderAnyName) {
  TempDir dir;
  writeFile(dir.file("notes.txt"), "my notes\r");
  std::filesystem::create_directory_symlink(".", dir.file("here"));
  std::filesystem::create_hard_link(dir.file("notes.txt"), dir.file("hard.TXT"));
  std::filesystem::create_symlink("notes.txt", dir.file("soft.TXT"));
  const std::string itself =
      "notes.txt: error: refusing to overwrite the input with its own output: give -o DIR (another folder) or -O "
      "FILE\n";
  const std::vector<std::vector<std::string>> cases = {
      {"-o", ".", "notes.txt"},
      {"-o", "here", "notes.txt"},
      {"-o", dir.path().string(), "notes.txt"},
      {"-O", "NOTES.TXT", "notes.txt"},
      {"-O", "hard.TXT", "notes.txt"},
      {"-O", "soft.TXT", "notes.txt"},
      {"-O", "here/notes.txt", "notes.txt"},
  };
  for (const auto& args : cases) {
    const auto result = batch(dir, args);
    EXPECT_EQ(result.exitStatus, 1) << args[1];
    EXPECT_EQ(result.err, itself) << args[1];
  }
  const auto fromStandardInput = shell(dir, "exec \"$0\" -q -O notes.txt < notes.txt");
  EXPECT_EQ(fromStandardInput.exitStatus, 1);
  EXPECT_EQ(fromStandardInput.err,
            "-: error: refusing to overwrite standard input's file with its own output: give -O another FILE\n");
  EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes\r");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("soft.TXT")));
  EXPECT_EQ(std::filesystem::hard_link_count(dir.file("notes.txt")), 2u);
}

// -O with standard input writes the file and nothing on standard output; a
// group, which gives an output per text variable, cannot go into one file.
TEST(BatchTextInputs, OutputFileOfStandardInputAndOfAGroup) {
  TempDir dir;
  const auto piped = batch(dir, {"-q", "--name", "P.89T", "-O", "piped.TXT"}, kBook);
  EXPECT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(readFile(dir.file("piped.TXT")), batch(dir, {"-q", "--name", "P.89T"}, kBook).out);
  writeFile(dir.file("LIB.89G"), kGroup);
  const auto group = batch(dir, {"-O", "lib.TXT", "LIB.89G"});
  EXPECT_EQ(group.exitStatus, 1);
  EXPECT_EQ(group.err,
            "LIB.89G: error: -O names one output, and a group gives one for each text variable: give -o DIR\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("lib.TXT")));
}

// The interactive program keeps refusing a .TXT name, whose output would be
// the name itself, and says beside its screen what to do instead.
TEST(InteractiveTextInputs, RefusedSayingWhatToDoInstead) {
  TempDir dir;
  writeFile(dir.file("notes.txt"), "my notes");
  const auto result = runProcess(testkit::kInteractive, {"notes.txt"}, dir.path().string(), "", kFixedTime);
  EXPECT_EQ(result.exitStatus, 1);  // the keys ended at the prompt that follows
  EXPECT_NE(result.out.find("Le fichier ne doit pas \u00eatre au format TXT (plut\u00f4t .89T)"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.err,
            "vel2lis: NOTES.TXT: error: a .TXT name is refused: its output would be the input itself; give it "
            "another extension (.89T), or convert it with vel2lis-batch -o DIR FILE (another folder) or "
            "vel2lis-batch -O OUTPUT FILE\n");
  EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes");
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.TXT")));
}

// On the full screen the refusal and what to do instead wait for the user's
// own screen, as a failure's cause does.
TEST(InteractiveTextInputs, TheUsersScreenKeepsTheRefusalAndWhatToDo) {
  TempDir dir;
  writeFile(dir.file("notes.txt"), "my notes");
  testkit::PtyProcess program(testkit::kInteractive, {"notes.txt"}, dir.path().string(),
                              {"TERM=xterm-256color", "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(program.waitFor("(plut\u00f4t .89T)")) << program.output();
  program.send("k");
  ASSERT_TRUE(program.waitFor("convertir :>")) << program.output();
  program.send("\x03");  // Ctrl-C at the prompt
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::string screen = program.output();
  const std::size_t left = screen.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << screen;
  screen = screen.substr(left + 8);
  std::erase(screen, '\r');
  EXPECT_EQ(screen,
            "Le fichier ne doit pas \u00eatre au format TXT (plut\u00f4t .89T)\n"
            "vel2lis: NOTES.TXT: error: a .TXT name is refused: its output would be the input itself; give it "
            "another extension (.89T), or convert it with vel2lis-batch -o DIR FILE (another folder) or "
            "vel2lis-batch -O OUTPUT FILE\n");
  EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes");
}

// A folder named as a document is said to be one, whatever its name looks
// like, with nothing else said about it.
TEST(BatchFolders, AFolderAsInputIsSaidToBeOne) {
  TempDir dir;
  for (const char* folder : {"g", "books500b", "livres.89T"}) std::filesystem::create_directory(dir.file(folder));
  for (const char* argument : {"g", "./g/", "g/", "books500b", "livres.89T", "books500b/."}) {
    const auto result = batch(dir, {argument});
    EXPECT_EQ(result.exitStatus, 1) << argument;
    EXPECT_EQ(result.err,
              std::string(argument) + ": error: is a folder: -r converts the documents in it and in its subfolders\n");
  }
  EXPECT_EQ(filesBelow(dir.path()), std::vector<std::string>{});
}

// A tree as a person keeps one: the six extensions in any case are taken,
// other files are not, links to folders are left alone, and each folder is
// gone through in name order.
struct Tree {
  TempDir dir;
  Tree() {
    for (const char* name : {"books/b.89t", "books/Alpha/x.89T", "books/a.9xt", "books/sub/deep/z.V2T",
                             "books/sub/y.9Xt", "books/notes.txt", "books/readme", "books/sub/c.89TX"}) {
      std::filesystem::create_directories(dir.file(name).parent_path());
      writeFile(dir.file(name), kBook);
    }
    writeFile(dir.file("books/sub/LIB.89G"), kGroup);
    std::filesystem::create_directory_symlink("sub", dir.file("books/linked"));
    std::filesystem::create_directory_symlink("/", dir.file("books/sub/root"));
  }
};

TEST(BatchFolders, RecursiveConvertsTheTreeInNameOrderBesideEachDocument) {
  Tree tree;
  const auto result = batch(tree.dir, {"-r", "-v", "-q", "books"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err,
            "books/Alpha/x.89T: 21 bytes in, 68 bytes out (books/Alpha/x.TXT)\n"
            "books/a.9xt: 21 bytes in, 62 bytes out (books/a.TXT)\n"
            "books/b.89t: 21 bytes in, 62 bytes out (books/b.TXT)\n"
            "books/linked: skipped: a link to a folder, not followed\n"
            "books/sub/LIB.89G:main\\livre1: 21 bytes in, 67 bytes out (books/sub/LIB/main/livre1.TXT)\n"
            "books/sub/deep/z.V2T: 21 bytes in, 71 bytes out (books/sub/deep/z.TXT)\n"
            "books/sub/root: skipped: a link to a folder, not followed\n"
            "books/sub/y.9Xt: 21 bytes in, 66 bytes out (books/sub/y.TXT)\n");
  EXPECT_FALSE(std::filesystem::exists(tree.dir.file("books/notes.TXT")));
  EXPECT_FALSE(std::filesystem::exists(tree.dir.file("books/sub/c.TXT")));
}

TEST(BatchFolders, RecursiveMirrorsTheTreeUnderTheOutputDirectory) {
  Tree tree;
  ::umask(022);
  const auto result = shell(tree.dir, "umask 027; exec \"$0\" -q --recursive -o out/new books");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(filesBelow(tree.dir.file("out/new")),
            (std::vector<std::string>{"Alpha/x.TXT", "a.TXT", "b.TXT", "sub/LIB/main/livre1.TXT", "sub/deep/z.TXT",
                                      "sub/y.TXT"}));
  for (const char* folder : {"out", "out/new", "out/new/Alpha", "out/new/sub/deep", "out/new/sub/LIB/main"}) {
    EXPECT_EQ(modeOf(tree.dir.file(folder)), 0750u) << folder;
  }
  EXPECT_EQ(modeOf(tree.dir.file("out/new/b.TXT")), 0640u);
  // The same bytes as one document converted alone.
  ASSERT_EQ(batch(tree.dir, {"-q", "-o", "one", "books/sub/deep/z.V2T"}).exitStatus, 0);
  EXPECT_EQ(readFile(tree.dir.file("out/new/sub/deep/z.TXT")), readFile(tree.dir.file("one/z.TXT")));
  // Nothing written in the tree, nor through the links it holds.
  EXPECT_FALSE(std::filesystem::exists(tree.dir.file("books/b.TXT")));
  EXPECT_FALSE(std::filesystem::exists(tree.dir.file("out/new/linked")));
  EXPECT_FALSE(std::filesystem::exists(tree.dir.file("out/new/sub/root")));
}

// A tree with nothing to convert fails, saying so, as a name that matches
// nothing would; a link to a folder of documents counts for nothing.
TEST(BatchFolders, ATreeWithNoDocumentIsAFailure) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("empty/sub"));
  writeFile(dir.file("empty/sub/notes.txt"), "x");
  std::filesystem::create_directories(dir.file("books"));
  writeFile(dir.file("books/A.89T"), kBook);
  std::filesystem::create_directory_symlink("../books", dir.file("empty/linked"));
  const auto result = batch(dir, {"-r", "-v", "empty"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "empty/linked: skipped: a link to a folder, not followed\n"
            "empty: error: holds no .89T .9XT .V2T .89G .9XG .V2G file, nor do its subfolders\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("books/A.TXT")));
}

// A folder of the tree that cannot be read fails its part alone.
TEST(BatchFolders, AnUnreadableSubfolderFailsAloneAndTheRestConverts) {
  Tree tree;
  std::filesystem::create_directories(tree.dir.file("books/locked"));
  writeFile(tree.dir.file("books/locked/hidden.89T"), kBook);
  std::string asUser;
  std::string program = "\"$0\"";
  const TempDir programDir;
  if (::getuid() == 0) {
    // Root reads every folder: the program runs as nobody, from a copy it may reach.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.dir.path())) {
      if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
    }
    std::filesystem::permissions(tree.dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(programDir.path(), std::filesystem::perms::all);
    std::filesystem::copy_file(kBatch, programDir.file("vel2lis-batch"));
    program = "'" + programDir.file("vel2lis-batch").string() + "'";
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  std::filesystem::permissions(tree.dir.file("books/locked"), std::filesystem::perms::none);
  const auto result = shell(tree.dir, asUser + program + " -q -r books");
  std::filesystem::permissions(tree.dir.file("books/locked"), std::filesystem::perms::owner_all);
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_EQ(result.err, "books/locked/: error: the folder cannot be read: Permission denied\n");
  EXPECT_TRUE(std::filesystem::exists(tree.dir.file("books/sub/deep/z.TXT")));
  EXPECT_FALSE(std::filesystem::exists(tree.dir.file("books/locked/hidden.TXT")));
}

// -o DIR is made with every missing level, and -v names each one.
TEST(BatchOutputFolder, MadeWithEveryMissingLevel) {
  TempDir dir;
  writeFile(dir.file("A.89T"), kBook);
  std::filesystem::create_directories(dir.file("real/kept"));
  std::filesystem::create_directory_symlink("real", dir.file("link"));
  const auto made = shell(dir, "umask 077; exec \"$0\" -v -q -o link/kept/one//two/ A.89T");
  EXPECT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_EQ(made.err,
            "vel2lis-batch: created the folder link/kept/one\n"
            "vel2lis-batch: created the folder link/kept/one//two\n"
            "A.89T: 21 bytes in, 56 bytes out (link/kept/one//two/A.TXT)\n");
  // Through the link, in the folder it leads to, which keeps its own mode.
  EXPECT_TRUE(std::filesystem::exists(dir.file("real/kept/one/two/A.TXT")));
  EXPECT_EQ(modeOf(dir.file("real/kept/one")), 0700u);
  EXPECT_EQ(modeOf(dir.file("real/kept/one/two")), 0700u);
  EXPECT_EQ(modeOf(dir.file("real/kept")), 0755u);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  // Once there, nothing more is made or said.
  const auto again = batch(dir, {"-v", "-q", "-o", "link/kept/one/two", "A.89T"});
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(again.err, "A.89T: 21 bytes in, 56 bytes out (link/kept/one/two/A.TXT)\n");
}

// What stops the making: a level that is a file, a link that leads nowhere,
// a parent that may not be written. A usage error, with nothing written.
TEST(BatchOutputFolder, HostileLevelsStopItWithNothingWritten) {
  TempDir dir;
  writeFile(dir.file("A.89T"), kBook);
  writeFile(dir.file("file"), "x");
  std::filesystem::create_symlink("nowhere", dir.file("dangling"));
  std::filesystem::create_symlink("file", dir.file("to-file"));
  std::filesystem::create_directory(dir.file("locked"));
  const struct {
    std::string folder;
    std::string error;
  } cases[] = {
      {"file/below", "the output directory 'file/below' cannot be used: Not a directory"},
      {"file", "the output directory 'file' is not a directory"},
      {"to-file/x", "the output directory 'to-file/x' cannot be used: Not a directory"},
      {"dangling/x", "the output directory 'dangling/x' cannot be made: 'dangling' is a link that leads nowhere"},
      {"dangling", "the output directory 'dangling' cannot be made: 'dangling' is a link that leads nowhere"},
      {"locked/x/y", "the output directory 'locked/x/y' cannot be made: 'locked/x' cannot be made: Permission denied"},
  };
  std::string asUser;
  std::string program = "\"$0\"";
  const TempDir programDir;
  if (::getuid() == 0) {
    // Root writes into any folder: the program runs as nobody.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir.file("A.89T"), std::filesystem::perms::all);
    std::filesystem::permissions(programDir.path(), std::filesystem::perms::all);
    std::filesystem::copy_file(kBatch, programDir.file("vel2lis-batch"));
    program = "'" + programDir.file("vel2lis-batch").string() + "'";
    asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  std::filesystem::permissions(dir.file("locked"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  for (const auto& c : cases) {
    const auto result = shell(dir, asUser + program + " -o '" + c.folder + "' A.89T");
    EXPECT_EQ(result.exitStatus, 2) << c.folder;
    EXPECT_EQ(result.err, "vel2lis-batch: " + c.error + "\nTry 'vel2lis-batch --help'.\n") << c.folder;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("locked")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("A.TXT")));
}

// --list writes nothing: a missing -o folder is not made, and what would
// go there is listed all the same.
TEST(BatchOutputFolder, ListMakesNothing) {
  TempDir dir;
  writeFile(dir.file("A.89T"), kBook);
  writeFile(dir.file("LIB.89G"), kGroup);
  const auto listed = batch(dir, {"--list", "-o", "new/out", "A.89T", "LIB.89G"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_EQ(listed.out, "A.89T: -\ttext\t21\ttext\nLIB.89G: main\\livre1\ttext\t15\ttext\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
}

// Alone on a terminal the program says what it waits for and how it ends.
TEST(BatchTerminal, ADocumentTypedAtTheTerminalIsToldHowItEnds) {
  TempDir dir;
  const std::string hint =
      "vel2lis-batch: reading a document from standard input, typed here: end it with Ctrl-D at the start of a "
      "line (vel2lis-batch --help for more)";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-q"}, {"-q", "-O", "typed.TXT"}}) {
    testkit::PtyProcess program(kBatch, args, dir.path().string(), {"PATH=/usr/bin:/bin"}, 160, 30);
    ASSERT_TRUE(program.waitFor(hint)) << program.output();
    program.send("12345678\rtyped\r\x04");
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << program.output();
    EXPECT_EQ(testkit::occurrences(program.output(), hint), 1u);
  }
  EXPECT_NE(readFile(dir.file("typed.TXT")).find("typed"), std::string::npos);
  // Not when standard input is a pipe or a file, nor when no document is read from it.
  const auto piped = batch(dir, {"-q"}, kBook);
  EXPECT_EQ(piped.err, "");
  writeFile(dir.file("named.89T"), kBook);
  testkit::PtyProcess named(kBatch, {"-q", "named.89T"}, dir.path().string(), {"PATH=/usr/bin:/bin"}, 160, 30);
  const int status = named.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(named.output().find("reading a document"), std::string::npos) << named.output();
  EXPECT_TRUE(std::filesystem::exists(dir.file("named.TXT")));
}

// --no-progress: no bar, though the run is long and standard error a terminal.
TEST(BatchTerminal, NoProgressDrawsNoBar) {
  TempDir dir;
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("LIVRE.89T"));
  for (const bool bar : {true, false}) {
    testkit::PtyProcess program(
        "/bin/sh",
        {"-c",
         std::string("(sleep 1.2; cat LIVRE.89T) | exec \"$0\" -q ") + (bar ? "" : "--no-progress ") + "> out.txt",
         kBatch},
        dir.path().string(), {"PATH=/usr/bin:/bin"});
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(program.output().find("vel2lis-batch [") != std::string::npos, bar) << program.output();
    EXPECT_EQ(program.output().find('\x1b') != std::string::npos, bar) << program.output();
    EXPECT_EQ(readFile(dir.file("out.txt")).substr(0, 4), "\xB3- -");
  }
}

// Every option the help lists is in the manual page, written as roff writes
// a dash, and in the README or the pages beside it (there by its short form
// when it has one).
TEST(BatchDocumentation, EveryOptionOfTheHelpIsInTheManualAndTheReadme) {
  const std::filesystem::path root = kExamples.parent_path();
  std::string readme = readFile(root / "README.md");
  if (std::filesystem::is_directory(root / "docs")) {
    for (const auto& entry : std::filesystem::directory_iterator(root / "docs")) {
      if (entry.path().extension() == ".md") readme += readFile(entry.path());
    }
  }
  const TempDir dir;
  const std::string help = batch(dir, {"--help"}).out;
  const std::string manual = readFile(root / "man" / "vel2lis-batch.1");
  const std::regex option(R"(^ +(-[a-zA-Z], )?(--[a-z0-9-]+))");
  std::size_t options = 0;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (!std::regex_search(line, found, option)) continue;
    const std::string name = found[2];
    const std::string shortName = found[1].matched ? found[1].str().substr(0, 2) : "";
    std::string roff;
    for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(roff), std::string::npos) << name << " is not in man/vel2lis-batch.1";
    const bool inReadme = readme.find(name) != std::string::npos ||
                          (!shortName.empty() && (readme.find(shortName + " ") != std::string::npos ||
                                                  readme.find("`" + shortName + "`") != std::string::npos));
    EXPECT_TRUE(inReadme) << name << " is not in the README";
    ++options;
  }
  EXPECT_EQ(options, 16u);  // every line of an option in the help
  for (const char* newer : {"--output ", "--recursive", "--no-progress"}) {
    EXPECT_NE(help.find(newer), std::string::npos) << newer;
  }
}

}  // namespace
}  // namespace vel2lis
