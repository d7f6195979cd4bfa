// vel2lis-batch, run as scripts run it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "convert/messages.hpp"
#include "process.hpp"
#include "programs.hpp"
#include "temp_dir.hpp"
#include "two_processors.hpp"

namespace vel2lis {
namespace {

using testkit::batch;
using testkit::kBatch;
using testkit::kExamples;
using testkit::kInteractive;
using testkit::readFile;
using testkit::runProcess;
using testkit::TempDir;
using testkit::writeFile;

// A failure is kept to its own document: exit status 1 tells that one failed, while the documents
// before and after it are still converted. Messages come out in the order of the arguments. An
// unknown code such as #Z in c.89t is only a warning, so c.TXT is written.
TEST(Batch, FailingDocumentInTheMiddleLeavesNoOutputAndTheRestConvert) {
  TempDir dir;
  writeFile(dir.file("a.89t"), "12345678\rok $");
  writeFile(dir.file("b.89t"), "12345678\rfine\rbad #L never closed\r");
  // Stands in the place where b.89t's output would go. It must survive, so a failing document may
  // neither truncate nor replace what an earlier run left there.
  writeFile(dir.file("b.TXT"), "an older conversion");
  writeFile(dir.file("c.89t"), "12345678\r#Zc");
  const auto result = batch(dir, {"a.89t", "b.89t", "c.89t"});
  EXPECT_EQ(result.exitStatus, 1);
  // Nothing on this command line sets the title's date; it comes with the defaults of batch(). The
  // "$" of the input comes out as \36, its character code in decimal. The literal is split after
  // \xB3 because "A" is a hexadecimal digit and would otherwise be taken into the escape.
  EXPECT_EQ(readFile(dir.file("a.TXT")),
            "\xB3"
            "A.89T - Cr\xE9\xE9 le 01-01-2026\xB3\r\n\xA8W012345678\r\nok \\36\r\n");
  EXPECT_EQ(readFile(dir.file("b.TXT")), "an older conversion");
  EXPECT_TRUE(std::filesystem::exists(dir.file("c.TXT")));
  EXPECT_EQ(result.err,
            "b.89t:3: error: hyperlink #L not closed on its line\n"
            "c.89t:2: Code de format #Z non-reconnu!\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // rfind with position 0 can match at the start of the name alone, so it gives 0 for a name
    // with this prefix and npos for one without.
    EXPECT_NE(entry.path().filename().string().rfind(".vel2lis-", 0), 0u) << "temporary file left behind";
  }
}

TEST(Batch, KeepPartialKeepsWhatWasConverted) {
  TempDir dir;
  writeFile(dir.file("b.89t"), "12345678\rfine\r#%");
  const auto result = batch(dir, {"--keep-partial", "b.89t"});
  EXPECT_EQ(result.exitStatus, 1);
  // The title line is 30 bytes for a one-letter name: 26 for "B.89T - Créé le 01-01-2026", a \xB3
  // on each side and CR LF. What follows is the two lines before the failing third one. The exit
  // status is still 1, kept output or not.
  EXPECT_EQ(readFile(dir.file("b.TXT")).substr(30), "\xA8W012345678\r\nfine\r\n");
}

TEST(Batch, StandardInputToStandardOutput) {
  TempDir dir;
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("LIVRE.89T"));
  // With no file argument the document is read from standard input, and --name supplies the name
  // for the title and the messages. It has to be LIVRE.89T for the bytes to equal those of the run
  // on the file itself below.
  const auto piped = batch(dir, {"--name", "LIVRE.89T"}, readFile(dir.file("LIVRE.89T")));
  // The same request spelt the other way, "-" for standard input and "=" before the name, with -q
  // to silence the warnings that the first run does print.
  const auto dashed = batch(dir, {"-q", "--name=LIVRE.89T", "-"}, readFile(dir.file("LIVRE.89T")));
  ASSERT_EQ(piped.exitStatus, 0) << piped.err;
  ASSERT_EQ(batch(dir, {"-q", "LIVRE.89T"}).exitStatus, 0);
  EXPECT_EQ(piped.out, readFile(dir.file("LIVRE.TXT")));
  EXPECT_EQ(dashed.out, piped.out);
  EXPECT_EQ(dashed.err, "");
  EXPECT_NE(piped.err.find("LIVRE.89T:7: Lien hypertexte supprim\u00e9: #Lchapitre 2#L\n"), std::string::npos);
}

TEST(Batch, FailedStandardInputWritesNothing) {
  TempDir dir;
  // The first line could be converted before the second fails, yet standard output stays empty: a
  // reader down the pipe gets a whole document or nothing. Without --name the messages call the
  // document "-".
  const auto result = batch(dir, {}, "12345678\r#Lopen");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "-:2: error: hyperlink #L not closed on its line\n");
}

TEST(Batch, OutputDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("in"));
  std::filesystem::create_directories(dir.file("out"));
  writeFile(dir.file("in/book.89t"), "abcdefgh");
  const auto result = batch(dir, {"-o", "out", "in/book.89t"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/book.TXT")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("in/book.TXT")));
  // The title shows the path as it was given, in capitals, not just the file name. Sixteen bytes
  // are \xB3, the 11 of IN/BOOK.89T and " - C", which stops just before the first accented letter.
  EXPECT_EQ(readFile(dir.file("out/book.TXT")).substr(0, 16), "\xB3IN/BOOK.89T - C");
}

TEST(Batch, NeverOverwritesTheInput) {
  TempDir dir;
  writeFile(dir.file("notes.txt"), "my notes");
  writeFile(dir.file("UP.TXT"), "upper");
  writeFile(dir.file("Mixed.Txt"), "mixed");
  // notes.txt would become notes.TXT beside it: the same file under the DOS
  // rule. Without -o or -O a .TXT input of any case is refused, saying what
  // to do instead.
  for (const char* name : {"notes.txt", "UP.TXT", "Mixed.Txt"}) {
    // One file per run, so that each name gets its own exit status and its own message. --lf
    // changes how lines are read and does not lift the refusal.
    const auto result = batch(dir, {"--lf", name});
    EXPECT_EQ(result.exitStatus, 1) << name;
    EXPECT_EQ(result.err, std::string(name) +
                              ": error: refusing a .TXT input (of any case) without -o or -O: its output would be "
                              "the input itself; give -o DIR (another folder) or -O FILE\n");
  }
  EXPECT_EQ(readFile(dir.file("notes.txt")), "my notes");
  EXPECT_EQ(readFile(dir.file("UP.TXT")), "upper");
  EXPECT_EQ(readFile(dir.file("Mixed.Txt")), "mixed");
}

// The output name drops the last four characters whatever they are; the
// program says so when they are not a dot and three characters, and the
// output directory is named as it was given, "/" or not.
TEST(Batch, AnOutputNameThatDropsMoreThanAnExtensionIsWarnedOf) {
  // One input name, the output name expected in out/, and the whole warning line with its line
  // end, or an empty string where no warning is due.
  struct Case {
    std::string input, output, warning;
  };
  // For chapitre1, nine characters, the last four are "tre1" and "chapi" is left. a.b.c is warned
  // of although its last four characters begin with a dot, because the three after that dot hold
  // another one. x.9xt passes: the extension need not be .89t.
  const Case cases[] = {
      {"livre.md", "livr.TXT", "livre.md: warning: the output name drops \"e.md\": out/livr.TXT\n"},
      {"chapitre1", "chapi.TXT", "chapitre1: warning: the output name drops \"tre1\": out/chapi.TXT\n"},
      {"a.b.c", "a.TXT", "a.b.c: warning: the output name drops \".b.c\": out/a.TXT\n"},
      {"book.89t", "book.TXT", ""},
      {"x.9xt", "x.TXT", ""},
  };
  for (const char* outputDir : {"out", "out/"}) {
    for (const Case& c : cases) {
      TempDir dir;
      std::filesystem::create_directory(dir.file("out"));
      writeFile(dir.file(c.input), "12345678\rtext\r");
      const auto result = batch(dir, {"-v", "-o", outputDir, c.input});
      EXPECT_EQ(result.exitStatus, 0) << c.input << result.err;
      EXPECT_TRUE(std::filesystem::exists(dir.file("out/" + c.output))) << c.input;
      // The input is 14 bytes: 8, a CR, 4 for "text" and a CR. The output size is read from the
      // disk, since the title line grows with the name. Both spellings of the directory must give
      // "out/" with a single slash.
      EXPECT_EQ(result.err, c.warning + c.input + ": 14 bytes in, " +
                                std::to_string(std::filesystem::file_size(dir.file("out/" + c.output))) +
                                " bytes out (out/" + c.output + ")\n")
          << outputDir;
    }
  }
}

TEST(Batch, SameFileThroughALinkIsRefused) {
  TempDir dir;
  writeFile(dir.file("real.89t"), "abcdefgh");
  // Both links lead to real.89t, so link.89t would be converted into link.TXT, which is the same
  // file under another name. Comparing the two names would not show it; the links have to be
  // followed.
  std::filesystem::create_symlink("real.89t", dir.file("link.TXT"));
  std::filesystem::create_symlink("real.89t", dir.file("link.89t"));
  const auto result = batch(dir, {"link.89t"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(readFile(dir.file("real.89t")), "abcdefgh");
}

TEST(Batch, FixedDateMakesRunsByteIdentical) {
  TempDir dir;
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("LIVRE.89T"));
  // The date is month first, so this is the 7th of March; UsageErrors below has 13-01-2026
  // refused. The empty last argument replaces the environment settings batch() passes by default,
  // which leaves --date to fix the title.
  ASSERT_EQ(batch(dir, {"-q", "--date", "03-07-2026", "--log", "one.log", "LIVRE.89T"}, "", {}).exitStatus, 0);
  const std::string first = readFile(dir.file("LIVRE.TXT"));
  // Run again without a log: writing one or not must make no difference to the output.
  ASSERT_EQ(batch(dir, {"-q", "--date", "03-07-2026", "LIVRE.89T"}, "", {}).exitStatus, 0);
  EXPECT_EQ(readFile(dir.file("LIVRE.TXT")), first);
  // Thirty-two bytes are the whole title line without its CR LF: 1 + 9 for the name + 3 for " - "
  // + 4 for "Créé" + 4 for " le " + 10 for the date + 1.
  EXPECT_EQ(first.substr(0, 32), "\xB3LIVRE.89T - Cr\xE9\xE9 le 03-07-2026\xB3");

  // From here the date comes from the default environment of batch() instead of --date. A log also
  // carries clock times, so two logs can be compared byte for byte only if those are fixed as
  // well.
  ASSERT_EQ(batch(dir, {"-q", "--log", "a.log", "LIVRE.89T"}).exitStatus, 0);
  const std::string epochOutput = readFile(dir.file("LIVRE.TXT"));
  ASSERT_EQ(batch(dir, {"-q", "--log", "b.log", "LIVRE.89T"}).exitStatus, 0);
  EXPECT_EQ(readFile(dir.file("LIVRE.TXT")), epochOutput);
  EXPECT_EQ(readFile(dir.file("a.log")), readFile(dir.file("b.log")));
  // The log is in CP437, where é is \x82 and à is \x85, while the converted document has é as
  // \xE9. The literal is broken before "b" and "e" because both are hexadecimal digits and would
  // lengthen the escape.
  EXPECT_EQ(readFile(dir.file("a.log"))
                .find("Conversion de LIVRE.89T d\x82"
                      "but\x82"
                      "e \x85 00:00:00...\r\n"),
            0u);
}

TEST(Batch, ParallelRunsGiveTheSameBytesAndMessages) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "doc" + std::to_string(i) + ".89t";
    std::string body = "12345678\r";
    // Sizes run from 200 rounds for doc0 to 1051 for doc23, each round adding two lines, so that
    // documents started together do not take equally long. Order has to come from the program, not
    // from luck.
    for (int line = 0; line < 200 + 37 * i; ++line) body += "line " + std::to_string(line) + " #Q &x\r&C\r";
    // Documents 3, 10 and 17 fail, at their very end, after all their warnings. That puts failures
    // among the successes and makes the exit status 1 in both runs.
    if (i % 7 == 3) body += "#%";
    writeFile(dir.file(name), body);
    names.push_back(name);
  }
  std::vector<std::string> serialArgs = {"-j", "1", "--log", "serial.log"};
  serialArgs.insert(serialArgs.end(), names.begin(), names.end());
  const auto serial = batch(dir, serialArgs);
  std::vector<std::string> outputs;
  for (int i = 0; i < 24; ++i) {
    const auto path = dir.file("doc" + std::to_string(i) + ".TXT");
    outputs.push_back(std::filesystem::exists(path) ? readFile(path) : "<none>");
    // Removed so that a file left by the serial run cannot pass for one the parallel run wrote.
    std::filesystem::remove(path);
  }
  std::vector<std::string> parallelArgs = {"-j4", "--log=parallel.log"};
  parallelArgs.insert(parallelArgs.end(), names.begin(), names.end());
  const auto parallel = batch(dir, parallelArgs);
  EXPECT_EQ(parallel.exitStatus, serial.exitStatus);
  EXPECT_EQ(serial.exitStatus, 1);
  EXPECT_EQ(parallel.err, serial.err);
  // Guards the comparison above from passing on empty or nearly empty messages.
  EXPECT_GT(serial.err.size(), 10000u);
  EXPECT_EQ(readFile(dir.file("parallel.log")), readFile(dir.file("serial.log")));
  for (int i = 0; i < 24; ++i) {
    const auto path = dir.file("doc" + std::to_string(i) + ".TXT");
    EXPECT_EQ(std::filesystem::exists(path) ? readFile(path) : "<none>", outputs[static_cast<std::size_t>(i)]) << i;
  }
}

// Every "HH:MM:SS" of a log as "hh:mm:ss".
std::string withoutClockTimes(std::string log) {
  // Static, so the expression is compiled once and not at each call.
  static const std::regex clock("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(log, clock, "hh:mm:ss");
}

// The same as withoutClockTimes, for logs of many megabytes.
std::string withoutClockTimesInALargeLog(std::string log) {
  // Takes no care of the end of the log: the loop below calls it only with positions inside the
  // eight characters it has checked to be there.
  const auto digit = [&](std::size_t i) { return log[i] >= '0' && log[i] <= '9'; };
  // Written as i + 8 <= size because size() is unsigned: size() - 8 would wrap round to a huge
  // number for a log shorter than eight characters.
  for (std::size_t i = 0; i + 8 <= log.size(); ++i) {
    // The two colons are tested first, which rules out a position of plain text or digits without
    // looking at six digits.
    if (log[i + 2] == ':' && log[i + 5] == ':' && digit(i) && digit(i + 1) && digit(i + 3) && digit(i + 4) &&
        digit(i + 6) && digit(i + 7)) {
      // Eight characters replace eight, so nothing behind them moves and the pass stays linear.
      // None of the positions inside the replacement holds a digit, so no second match can start
      // there, just as the regular expression would have it.
      log.replace(i, 8, "hh:mm:ss");
    }
  }
  return log;
}

// A large document converted alone is shared out among threads, which put
// its messages together; converted beside another it is not. Both give the
// same messages (line numbers included), log and output, also when the
// document fails near its end.
TEST(Batch, ALargeDocumentSharedOutGivesTheSameMessagesLogAndOutput) {
  for (const bool failing : {false, true}) {
    TempDir dir;
    std::string body = "12345678\r";
    // Stops at 9 MiB, 9437184 bytes. Three lines in turn take 53, 41 and 16 bytes with their CR
    // LF, 110 together, which makes some 257000 lines: plain text, lines full of codes and
    // warnings, and short styled ones with a form feed.
    for (int line = 0; body.size() < (std::size_t{9} << 20); ++line) {
      if (line % 3 == 0) body += "plain words only, and more of them to fill the line";
      if (line % 3 == 1) body += "&C #x code #Lvu#L then #Q and \x82t\x82 #C065";
      if (line % 3 == 2) body += "#U styled #N \f";
      // At 110 bytes for three lines this falls about 7.3 million bytes into the document, so a
      // great deal has been converted, and many messages gathered, before the failure.
      if (failing && line == 200000) body += " #%";
      body += "\r\n";
    }
    writeFile(dir.file("BIG.89T"), body);
    writeFile(dir.file("SMALL.89T"), "12345678\r#Q small\r\n");
    const auto alone = batch(dir, {"--log", "alone.log", "BIG.89T"});
    const std::string aloneOutput = failing ? "" : readFile(dir.file("BIG.TXT"));
    // In the failing case there is no BIG.TXT; remove then returns false and does not throw.
    std::filesystem::remove(dir.file("BIG.TXT"));
    // The second document is what keeps BIG.89T from being shared out among threads. SMALL.89T
    // comes after it, so its message and its part of the log are expected at the end.
    const auto beside = batch(dir, {"-j", "2", "--log", "beside.log", "BIG.89T", "SMALL.89T"});
    const std::string context = failing ? "failing" : "converted";
    EXPECT_EQ(alone.exitStatus, failing ? 1 : 0) << context;
    const std::string smallMessages = "SMALL.89T:2: Code de format #Q non-reconnu!\n";
    // Compared whole: a difference listed line by line would take longer than the runs.
    EXPECT_TRUE(beside.err == alone.err + smallMessages)
        << context << ": " << beside.err.size() << " bytes of messages beside, " << alone.err.size() << " alone";
    EXPECT_GT(alone.err.size(), 1000000u) << context;
    if (failing) {
      EXPECT_NE(alone.err.find("BIG.89T:200002: error: #%: "), std::string::npos);
    }
    const std::string aloneLog = withoutClockTimesInALargeLog(readFile(dir.file("alone.log")));
    const std::string besideLog = withoutClockTimesInALargeLog(readFile(dir.file("beside.log")));
    // The log of the run with two documents goes on with SMALL.89T, so the other log need only be
    // its beginning.
    EXPECT_TRUE(besideLog.starts_with(aloneLog)) << context;
    if (!failing) {
      EXPECT_TRUE(readFile(dir.file("BIG.TXT")) == aloneOutput);
    }
  }
}

// On two processors a document this dense is shared out between a worker
// and the calling thread; Ctrl-C while it converts, once the first
// mebibyte measured for that is behind, ends the run as a break, and a
// document cut short by a break is never kept (its log is).
TEST(Batch, ALargeDocumentSharedOutOnTwoProcessorsStopsAtCtrlC) {
  const testkit::OnTwoProcessors two;
  // Skipped, not failed, where the sharing out between two processors cannot take place.
  if (!two.pinned()) GTEST_SKIP() << "fewer than two processors to run on";
  TempDir dir;
  const std::string document = testkit::denseDocumentForTwoProcessors();
  writeFile(dir.file("BIG.89T"), document);
  testkit::PtyProcess program(kBatch, {"-q", "--log", "RUN.LOG", "BIG.89T"}, dir.path().string(),
                              {"PATH=/usr/bin:/bin"});
  // 3 << 20 is 3145728 bytes, well past that first mebibyte. Waiting on the amount written instead
  // of on time puts the break in the middle of the conversion on a fast or a slow machine alike.
  ASSERT_TRUE(dir.waitForWrittenBeside("BIG.89T", std::uintmax_t{3} << 20)) << program.output().substr(0, 400);
  // Byte 3 is Ctrl-C: the terminal turns it into SIGINT for the program in front.
  program.send("\x03");
  const int status = program.wait();
  // The program must end by itself and report 128 + 2 = 130, as shells do for SIGINT, and not be
  // killed by the signal; it then has the chance to remove its temporary file.
  ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order.
  std::sort(left.begin(), left.end());
  // The exact list rules out BIG.TXT and also a temporary file of any name.
  EXPECT_EQ(left, (std::vector<std::string>{"BIG.89T", "RUN.LOG"}));
}

TEST(Batch, SameBytesAsTheInteractiveProgram) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"LIVRE.89T", readFile(kExamples / "LIVRE.89T")},
      {"BARE.89T", "12345678\r\n$\\\xA8\f\f#C233#1#W#U#N##&E\r&M\r &&x\r\x1A"},
      {"EMPTY.89T", std::string("**TI92P*") + std::string(82, '\0')},
  };
  for (const auto& [name, bytes] : documents) {
    TempDir one;
    writeFile(one.file(name), bytes);
    ASSERT_EQ(runProcess(kInteractive, {name}, one.path().string(), "").exitStatus, 0);
    // Read before the batch run, which writes the same .TXT in the same directory. The logs do not
    // collide: the interactive program's is LOG.TXT, the other is named batch.log.
    const std::string interactive = readFile(one.file(name.substr(0, name.size() - 4) + ".TXT"));
    const std::string interactiveLog = readFile(one.file("LOG.TXT"));
    // The empty environment list takes away the fixed date batch() passes by default, so that both
    // programs go by the real clock and their titles carry the same day.
    ASSERT_EQ(batch(one, {"-q", "--log", "batch.log", name}, "", {}).exitStatus, 0);
    EXPECT_EQ(readFile(one.file(name.substr(0, name.size() - 4) + ".TXT")), interactive) << name;
    // The logs differ at most in their clock times.
    EXPECT_EQ(withoutClockTimes(readFile(one.file("batch.log"))), withoutClockTimes(interactiveLog)) << name;
  }
}

TEST(Batch, WarningsQuietAndVerbose) {
  TempDir dir;
  writeFile(dir.file("w.89t"), "12345678\r&Ctitle\r#Lx#L\r#q");
  const auto normal = batch(dir, {"w.89t"});
  // The warning for a removed alignment code quotes the code letter and the character after it,
  // hence "Ct" for "&Ctitle".
  EXPECT_EQ(normal.err,
            "w.89t:2: Code d'alignement ou de marge supprim\u00e9: Ct\n"
            "w.89t:3: Lien hypertexte supprim\u00e9: #Lx#L\n"
            "w.89t:4: Code de format #q non-reconnu!\n");
  EXPECT_EQ(batch(dir, {"-q", "w.89t"}).err, "");
  // -q silences the warnings but not the sizes -v asks for, and the two letters may be joined in
  // one argument.
  const auto sizes = batch(dir, {"-q", "-v", "w.89t"});
  EXPECT_EQ(batch(dir, {"-qv", "w.89t"}).err, sizes.err);
  EXPECT_EQ(sizes.err, "w.89t: " + std::to_string(std::filesystem::file_size(dir.file("w.89t"))) + " bytes in, " +
                           std::to_string(readFile(dir.file("w.TXT")).size()) + " bytes out (w.TXT)\n");
}

// A number its type mark refuses is told with the code, the number text and
// the reason, in the user's terms.
TEST(Batch, TypeMarkFailuresSayWhichCodeAndWhy) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#%5",
       "#%: the code letter is read as a number, and \"%\" alone is a type mark with no number before it "
       "(write ## for a # sign)"},
      {"x #C.5%",
       "#C.5%: the character code \".5%\" has the type mark \"%\", which asks for a whole number from "
       "-32768 to 32767"},
      {"#C9.&",
       "#C9.&: the character code \"9.&\" has the type mark \"&\", which asks for a whole number from "
       "-2147483648 to 2147483647"},
  };
  for (const auto& [line, message] : cases) {
    writeFile(dir.file("m.89t"), "12345678\r" + line + "\r");
    // Errors are told even with -q, which silences warnings about codes alone.
    const auto result = batch(dir, {"-q", "m.89t"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "m.89t:2: error: " + message + "\n") << line;
  }
}

TEST(Batch, LinuxLineEndsAreWarnedAboutOrReadWithLf) {
  TempDir dir;
  writeFile(dir.file("lf.89t"), "first line\n&Cx centred\n");
  writeFile(dir.file("crlf.89t"), "first line\r\n&Cx centred\r\n");
  // The LF warning appears in spite of -q, because the whole document is being read as one line.
  // It does not make the run fail, and the CR LF file gets none.
  const auto warned = batch(dir, {"-q", "lf.89t", "crlf.89t"});
  EXPECT_EQ(warned.exitStatus, 0);
  EXPECT_EQ(warned.err,
            "lf.89t: warning: lines end with LF alone; the format reads them as one line. Give --lf to end lines at "
            "LF, or convert the line ends to CR LF\n");
  const std::string crlfOutput = readFile(dir.file("crlf.TXT"));
  const auto read = batch(dir, {"--lf", "lf.89t"});
  EXPECT_EQ(read.exitStatus, 0);
  EXPECT_EQ(read.err, "lf.89t:2: Code d'alignement ou de marge supprim\u00e9: Cx\n");
  // Cuts off the title line, which holds the file name and so differs between the two outputs. The
  // first CR LF is the one that ends it.
  auto afterTitle = [](const std::string& converted) { return converted.substr(converted.find("\r\n")); };
  EXPECT_EQ(afterTitle(readFile(dir.file("lf.TXT"))), afterTitle(crlfOutput));
}

TEST(Batch, UsageErrors) {
  TempDir dir;
  EXPECT_EQ(batch(dir, {"--help"}).exitStatus, 0);
  EXPECT_NE(batch(dir, {"--help"}).out.find("usage: vel2lis-batch"), std::string::npos);
  EXPECT_EQ(batch(dir, {"--version"}).out, text::batchVersion);
  // Status 2 is for a command that cannot be run as given, status 1 for a document that failed.
  // The cases: an unknown option, no jobs at all, a missing number, a date with the year first, a
  // month 13, and standard input asked for twice.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--frobnicate"}, {"-j", "0"}, {"-j"}, {"--date", "2026-03-07"}, {"--date", "13-01-2026"}, {"-", "-"}}) {
    const auto result = batch(dir, args);
    EXPECT_EQ(result.exitStatus, 2) << args[0];
    EXPECT_NE(result.err.find("vel2lis-batch: "), std::string::npos);
  }
  EXPECT_EQ(batch(dir, {"-h"}).out, batch(dir, {"--help"}).out);
  // Words, fractions and negative numbers are refused. 253402300800 seconds after 1970 is the
  // first second of the year 10000, one more than a date with a four-digit year can show. x.89t
  // does not exist, so status 2 instead of 1 tells that the date is checked before the file is
  // looked for.
  for (const char* epoch : {"yesterday", "1.5", "-1", "253402300800"}) {
    const auto result = batch(dir, {"x.89t"}, "", {std::string("SOURCE_DATE_EPOCH=") + epoch});
    EXPECT_EQ(result.exitStatus, 2) << epoch;
    EXPECT_NE(result.err.find(std::string("'") + epoch + "'"), std::string::npos) << result.err;
  }
  // Month and day are each within their usual limits, but February has no 31st: the two have to be
  // checked together.
  const auto badDay = batch(dir, {"--date", "02-31-2026", "x.89t"});
  EXPECT_EQ(badDay.exitStatus, 2);
  EXPECT_NE(badDay.err.find("'02-31-2026'"), std::string::npos) << badDay.err;
  // Help and version that cannot be written are a failure, and say why.
  for (const char* option : {"--help", "-h", "--version"}) {
    // /dev/full refuses each write as a full disk does. The first word after the script, kBatch,
    // becomes $0, and exec puts the program in the shell's place, so the status seen is the
    // program's own.
    const auto full = testkit::runProcess(
        "/bin/sh", {"-c", std::string("exec \"$0\" ") + option + " >/dev/full", kBatch}, dir.path().string(), "");
    EXPECT_EQ(full.exitStatus, 1) << option;
    // The third character is "h" in --help, "v" in --version, and the terminating zero in "-h", so
    // reading it stays within the string.
    EXPECT_EQ(full.err, std::string("vel2lis-batch: cannot write ") + (option[2] == 'v' ? "the version" : "the help") +
                            " to standard output: disk full\n");
  }
  // The help fits a terminal of 80 columns.
  std::istringstream help(batch(dir, {"--help"}).out);
  for (std::string line; std::getline(help, line);) EXPECT_LT(line.size(), 80u) << line;
}

// --log-utf8 writes what iconv -f CP437 -t UTF-8 makes of the --log log,
// without the CR of each line end, as the manual pages say, but for a file
// name's UTF-8 characters, which stay as they are; a second run may replace
// that log, which is a log still.
TEST(Batch, Utf8LogIsTheLogThroughIconv) {
  TempDir dir;
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("LIVRE.89T"));
  // The name has é in UTF-8, two bytes, while the text has it in CP437, one byte \x82. The two
  // must reach the UTF-8 log by different ways.
  writeFile(dir.file("caf\xC3\xA9.89t"), "12345678\r#Zc #L\x82t\x82\tici#L\r");
  std::filesystem::create_directory(dir.file("a"));
  std::filesystem::create_directory(dir.file("b"));
  const std::vector<std::string> inputs{"LIVRE.89T", "caf\xC3\xA9.89t"};
  // Takes the options by value and adds the inputs to its own copy, so that each run converts the
  // same two documents in the same order.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), inputs.begin(), inputs.end());
    return batch(dir, args);
  };
  // The two runs are compared although they happen one after the other. That works because the
  // default environment of batch() fixes the clock times written in a log.
  ASSERT_EQ(run({"-q", "-o", "a", "--log", "cp437.log"}).exitStatus, 0);
  ASSERT_EQ(run({"-q", "-o", "b", "--log-utf8", "utf8.log"}).exitStatus, 0);
  const auto converted =
      runProcess("/bin/sh", {"-c", "iconv -f CP437 -t UTF-8 cp437.log | sed 's/\\r$//'"}, dir.path().string(), "");
  ASSERT_EQ(converted.exitStatus, 0) << converted.err;
  const std::string utf8 = readFile(dir.file("utf8.log"));
  std::string expected = converted.out;
  // The bytes C3 A9 of the name's é, read as CP437, are the two characters U+251C and U+2310. That
  // is what iconv makes of the name, and the one place where the expected text has to be put
  // right.
  const std::string nameThroughIconv = "CAF\u251c\u2310.89T";
  ASSERT_NE(expected.find(nameThroughIconv), std::string::npos) << expected;
  expected.replace(expected.find(nameThroughIconv), nameThroughIconv.size(), "CAF\u00e9.89T");
  EXPECT_EQ(utf8, expected);
  EXPECT_EQ(utf8.find('\r'), std::string::npos);
  EXPECT_NE(utf8.find("Conversion de CAF\u00e9.89T d\u00e9but\u00e9e \u00e0 "), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("supprim\u00e9: #L\u00e9t\u00e9\tici#L\n"), std::string::npos) << utf8;
  EXPECT_EQ(readFile(dir.file("a/LIVRE.TXT")), readFile(dir.file("b/LIVRE.TXT")));
  ASSERT_EQ(run({"-q", "-o", "b", "--log-utf8", "utf8.log"}).exitStatus, 0);
  EXPECT_EQ(readFile(dir.file("utf8.log")), utf8);
}

TEST(Batch, MissingFileIsAnErrorAndNoProgressBarOffATerminal) {
  TempDir dir;
  const auto result = batch(dir, {"missing.89t"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "missing.89t: error: file not found\n");
  // A bar is drawn with a carriage return before it, so a message without one shows that no bar
  // was drawn into the pipe.
  EXPECT_EQ(result.err.find('\r'), std::string::npos);
}

TEST(Batch, ProgressBarOnATerminalOnlyAndNeverInTheOutput) {
  TempDir dir;
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("LIVRE.89T"));
  // Standard input arrives late, so the run lasts long enough for the bar.
  testkit::PtyProcess program("/bin/sh", {"-c", "(sleep 1; cat LIVRE.89T) | exec \"$0\" -q > out.txt", kBatch},
                              dir.path().string(), {"PATH=/usr/bin:/bin"});
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(program.output().find("vel2lis-batch [" + std::string(30, '.') + "] 0% 0/1 files"), std::string::npos)
      << program.output();
  // A carriage return and "erase to the end of the line", four bytes in all.
  EXPECT_EQ(program.output().substr(program.output().size() - 4), "\r\x1b[K");  // cleared at the end
  const std::string output = readFile(dir.file("out.txt"));
  EXPECT_EQ(output.find("vel2lis-batch"), std::string::npos);
  // Without --name the title begins with the name "-", followed by " -" of the separator.
  EXPECT_EQ(output.substr(0, 4), "\xB3- -");
}

// One document held up half-way (its log is a pipe no one reads for a
// while): the bar tells the share of the bytes done, the bytes, the rate and
// the time left, redrawn at least five times a second within the width of
// the terminal; at 40 columns still the share and the bytes.
TEST(Batch, ProgressBarOfOneLongDocument) {
  std::string document;
  // Each line is 24 bytes with its CR LF, so the document is 960000 bytes: the 960 kB looked for
  // below, counted in thousands. Each line also gives one warning for the log, more than the pipe
  // holds, which is what stops the program half-way.
  for (int line = 0; line < 40'000; ++line) document += "Texte #Z avec un code.\r\n";
  for (const unsigned short columns : std::initializer_list<unsigned short>{80, 40}) {
    TempDir dir;
    testkit::writeFile(dir.file("codes.89t"), document);
    std::filesystem::create_directory(dir.file("out"));
    ASSERT_EQ(::mkfifo(dir.file("log").c_str(), 0600), 0);
    // The subshell opens the pipe for reading and writing, which does not wait for a partner; the
    // 0.2 s let it do so first, as a program opening it for writing alone would hang without a
    // reader. It empties the pipe after 2.6 s. As the subshell's own descriptor keeps a writer on
    // the pipe, cat never sees its end, and timeout has to stop it.
    testkit::PtyProcess program("/bin/sh",
                                {"-c",
                                 "(exec 3<>log; sleep 2.6; timeout 5 cat <&3 >/dev/null) & sleep 0.2; "
                                 "exec \"$0\" -q --log log -o out codes.89t",
                                 kBatch},
                                dir.path().string(), {"PATH=/usr/bin:/bin"}, columns, 30);
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& shown = program.output();
    // Group 1 is all that one redraw puts on the line, group 2 the name and bar if there is room
    // for them, group 3 the figures. The final clearing has no percentage after it and does not
    // match.
    const std::regex drawn(R"(\r\x1b\[K((vel2lis-batch \[[#.]+\] )?(\d+% [^\r]*)))");
    std::vector<std::string> bars;
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), drawn); it != std::sregex_iterator(); ++it) {
      // Strictly less than the width: a character in the last column could make the terminal wrap,
      // and the clearing would then miss the line above.
      EXPECT_LT((*it)[1].length(), columns) << (*it)[1];
      bars.push_back((*it)[3]);
    }
    // Drawn from half a second on, through two seconds of waiting: at ten a
    // second, five bars leave room for a busy machine.
    EXPECT_GE(bars.size(), 5u) << columns << shown;
    // The last bar may come once the document is done: whole, nothing left.
    const std::regex shape(columns >= 80 ? R"(^(\d+% 0/1 files, \d+/960 kB, \d+ kB/s(, \d+:\d\d left)?)"
                                           R"(|100% 1/1 files, 960/960 kB, \d+ kB/s)$)"
                                         : R"(^(\d+% (0/1 files, )?\d+/960 kB(, \d+ kB/s(, \d+:\d\d left)?)?)"
                                           R"(|100% (1/1 files, )?960/960 kB(, \d+ kB/s)?)$)");
    for (const std::string& bar : bars) EXPECT_TRUE(std::regex_search(bar, shape)) << columns << ": " << bar;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;  // cleared at the end
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/codes.TXT")));
  }
}

// A run over within half a second draws no bar at all on the terminal.
TEST(Batch, NoProgressBarForAShortRun) {
  TempDir dir;
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("LIVRE.89T"));
  testkit::PtyProcess program(kBatch, {"LIVRE.89T"}, dir.path().string(), {"PATH=/usr/bin:/bin"});
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The warnings do reach the terminal, so the lack of an escape character below is not due to an
  // empty output.
  EXPECT_NE(program.output().find("LIVRE.89T:"), std::string::npos) << program.output();
  EXPECT_EQ(program.output().find('\x1b'), std::string::npos) << program.output();
}

TEST(Batch, NoProgressBarWhileTheTerminalIsTheDocument) {
  TempDir dir;
  testkit::PtyProcess program(kBatch, {"-q", "-"}, dir.path().string(), {});
  // Longer than the half second after which a bar would be due, with nothing typed yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  // Byte 4, Ctrl-D, ends the input only at the start of a line; after other characters it would
  // merely hand those over. Hence the \r before it.
  program.send("12345678\rtyped\r\x04");
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(program.output().find("vel2lis-batch ["), std::string::npos) << program.output();
  EXPECT_NE(program.output().find("typed"), std::string::npos) << program.output();
}

TEST(Batch, ABreakClearsTheProgressBar) {
  TempDir dir;
  testkit::PtyProcess program("/bin/sh", {"-c", "sleep 30 | exec \"$0\" -q > out.txt", kBatch}, dir.path().string(),
                              {"PATH=/usr/bin:/bin"});
  // The break must come after the bar is on the screen, or there would be nothing to clear.
  ASSERT_TRUE(program.waitFor("] 0% 0/1 files"));
  program.send("\x03");  // Ctrl-C, as the terminal sends it to the whole job
  const int status = program.wait();
  // The process waited for is the shell that runs the pipeline, and it gets the SIGINT as well. It
  // may exit or die of the signal; the test accepts both and looks only at what is left on the
  // terminal.
  ASSERT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
  const std::string& shown = program.output();
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;
}

}  // namespace
}  // namespace vel2lis
