// The cause of each failure, told beside the screen: one line per failure,
// in the batch program's words, saying when a new attempt cannot succeed.
#include <gtest/gtest.h>

#include "convert/messages.hpp"
#include "driver_harness.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;
using testkit::ProgramRun;

// Starts with a space and follows "is" or "are", which each expected text spells out itself
// because the verb depends on how many files it lists.
const std::string kStillOpen = " still open from the failed attempt: answer N and run vel2lis again";
// Expected after names from the command line that hold a space or start with a dash. The same kind
// of dash typed at the prompt ("-x.89t") does not get it.
const std::string kWholeLine = "; the whole command line is one name (for several files or options: vel2lis-batch)";

TEST(FailureCause, OneLineForEachKindOfFailure) {
  // An empty commandTail makes the program ask for the name, so keys then holds the name, a
  // newline and the answer. Otherwise keys is the answer alone.
  struct Case {
    const char* label;
    std::string commandTail;
    std::string keys;
    std::string cause;
  };
  // One byte over the 32,766 that the message states, so the shortest line that must fail.
  const std::string longLine(32'767, 'x');
  // Names from the command line are expected in upper case, names typed at the prompt as typed.
  // That is why Same.Txt goes through the prompt: in upper case its ending would be refused before
  // any file is opened.
  const Case cases[] = {
      {"missing file", "nope.89t", "n", "vel2lis: NOPE.89T: error: file not found"},
      {"name too short", "ab", "n", "vel2lis: AB: error: name too short to form the output name"},
      {"several words", "a.89t b.89t", "n", "vel2lis: A.89T B.89T: error: file not found" + kWholeLine},
      {"an option", "--verbose", "n", "vel2lis: --VERBOSE: error: file not found" + kWholeLine},
      {"a dash alone", "-", "n", "vel2lis: -: error: name too short to form the output name" + kWholeLine},
      {"typed at the prompt", "", "-x.89t\nn", "vel2lis: -x.89t: error: file not found"},
      {"a directory", "dir.89t", "n", "vel2lis: DIR.89T: error: is a directory"},
      {"line too long", "long.89t", "n",
       "vel2lis: LONG.89T:3: error: line longer than 32,766 bytes; LONG.89T, LONG.TXT and LOG.TXT are" + kStillOpen},
      {"line too long, lines ended by LF alone", "lf.dat", "n",
       "vel2lis: LF.DAT:1: error: line longer than 32,766 bytes; its lines end with LF alone; the format reads them "
       "as one line (vel2lis-batch --lf reads them as lines); LF.DAT, LF.TXT and LOG.TXT are" +
           kStillOpen},
      {"line too long, LF alone in a calculator file", "lfcalc.89t", "n",
       "vel2lis: LFCALC.89T:1: error: line longer than 32,766 bytes; LFCALC.89T, LFCALC.TXT and LOG.TXT are" +
           kStillOpen},
      {"hyperlink not closed", "link.89t", "n",
       "vel2lis: LINK.89T:3: error: hyperlink #L not closed on its line; LINK.89T, LINK.TXT and LOG.TXT are" +
           kStillOpen},
      {"output is the log", "log.89t", "n",
       "vel2lis: LOG.TXT: error: the same file as the output; LOG.89T and LOG.TXT are" + kStillOpen},
      {"output is the input", "", "Same.Txt\nn",
       "vel2lis: Same.TXT: error: the same file as the input; Same.Txt is" + kStillOpen},
      {"valid UTF-8 as its characters", "caf\xC3\xA9.89t", "n", "vel2lis: CAF\u00E9.89T: error: file not found"},
      {"other bytes as their glyphs", "caf\x81.89t", "n", "vel2lis: CAF\u00FC.89T: error: file not found"},
  };
  // Every case gets a fresh directory holding all the files, so only the name and the keys differ
  // between cases.
  for (const Case& c : cases) {
    ProgramRun run;
    run.write("LONG.89T", "12345678\rshort\r" + longLine + "\r");
    run.write("LINK.89T", "12345678\rone\rtwo #Lnever closed\r");
    // Each copy is 14 bytes, so the loop stops at 2,341 copies, 32,774 bytes. With no CR among
    // them they count as a single line, hence the expected line number 1.
    std::string lineFeedLines;
    while (lineFeedLines.size() <= 32'766) lineFeedLines += "une ligne &Cx\n";
    run.write("LF.DAT", lineFeedLines);
    // The signature's 8 bytes and 82 zeros make a 90-byte header. The text after it is the same as
    // in LF.DAT, yet the expected cause leaves out the hint about LF.
    run.write("LFCALC.89T", "**TI92P*" + std::string(82, '\0') + lineFeedLines);
    // Its output name is LOG.TXT, which is also the log's name.
    run.write("LOG.89T", "12345678\r");
    run.write("Same.Txt", "12345678\r");
    std::filesystem::create_directory(run.dir.file("DIR.89T"));
    // Answering N after a failure still ends with status 0, so the status alone does not show that
    // a conversion failed.
    EXPECT_EQ(run.run(c.commandTail, c.keys), 0) << c.label;
    EXPECT_EQ(run.screen.causes, Lines{c.cause}) << c.label;
  }
}

// A new attempt after a failure that left files open meets them at once:
// each of its failures says so, whatever name is typed.
TEST(FailureCause, EachRetryThatCannotSucceedSaysSo) {
  ProgramRun run;
  run.write("H.89T", "12345678\r#%\r");
  run.write("OTHER.89T", "12345678\r");
  // The "x" restarts and the second name is read at the new prompt. OTHER.89T exists, so its
  // failure can only come from the files H.89T left open.
  EXPECT_EQ(run.run("", "H.89T\nxOTHER.89T\nn"), 0);
  const std::string leftOpen = "vel2lis: H.89T, H.TXT and LOG.TXT are" + kStillOpen;
  ASSERT_EQ(run.screen.causes.size(), 2u);
  // Only the start and the end are compared, which leaves the wording of the cause for "#%" free
  // to change.
  EXPECT_TRUE(run.screen.causes[0].starts_with("vel2lis: H.89T:2: error: ")) << run.screen.causes[0];
  EXPECT_TRUE(run.screen.causes[0].ends_with("; H.89T, H.TXT and LOG.TXT are" + kStillOpen));
  EXPECT_EQ(run.screen.causes[1], leftOpen);
}

// After a failure that opened nothing, the retry is a true one and the
// cause says nothing of open files; the conversion that follows tells none.
TEST(FailureCause, ATrueRetryTellsOnlyItsOwnCause) {
  ProgramRun run;
  run.write("GOOD.89T", "12345678\r");
  EXPECT_EQ(run.run("", "nope.89t\nxGOOD.89T\nk"), 0);
  // Comparing the whole list also shows that the second, successful attempt added no line.
  EXPECT_EQ(run.screen.causes, Lines{"vel2lis: nope.89t: error: file not found"});
  EXPECT_TRUE(run.exists("GOOD.TXT"));
}

// The DOS screen itself is the same whatever the cause.
TEST(FailureCause, TheScreenKeepsItsOneMessage) {
  // Two failures with different causes, a file that does not exist and a name too short for an
  // output name, must leave identical rows.
  ProgramRun missing, tooShort;
  missing.run("NOPE.89T", "n");
  tooShort.run("ABC", "n");
  Lines first = missing.lines(), second = tooShort.lines();
  // Without two rows the unsigned index size() - 2 below would wrap around.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[first.size() - 2], std::string(text::errorMessage));
}

// After converting a bare text whose lines all end with LF alone, a
// warning says how they were read; other documents convert in silence.
TEST(FailureCause, ABareTextWithLfAloneIsWarnedAboutAfterItsConversion) {
  struct Case {
    const char* label;
    std::string document;
    bool warned;
  };
  const std::string header = "**TI92P*" + std::string(82, '\0');
  // One CR LF among the line ends is enough to silence the warning, and so is the calculator
  // header, even when every line ends with LF alone.
  const Case cases[] = {
      {"LF alone", "une ligne\nune autre\n", true},
      {"a single LF", "une ligne\n", true},
      {"CR LF", "une ligne\r\nune autre\r\n", false},
      {"LF and CR mixed", "une ligne\nune autre\r\n", false},
      {"no line end", "une ligne sans fin", false},
      {"a calculator file with LF alone", header + " une ligne\n une autre\n", false},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.write("DOC.DAT", c.document);
    EXPECT_EQ(run.run("DOC.DAT", "k"), 0) << c.label;
    ASSERT_TRUE(run.exists("DOC.TXT")) << c.label;
    const Lines expected = c.warned ? Lines{"vel2lis: DOC.DAT: warning: lines end with LF alone; the format reads "
                                            "them as one line (vel2lis-batch --lf reads them as lines)"}
                                    : Lines{};
    EXPECT_EQ(run.screen.causes, expected) << c.label;
  }
}

}  // namespace
}  // namespace vel2lis
