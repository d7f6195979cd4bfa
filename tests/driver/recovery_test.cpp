// Failures after start-up: the red message and question, "N" to stop, any
// other key to start again with every channel left as it was; the fatal
// report; break requests; a keyboard that runs dry.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/messages.hpp"
#include "driver_harness.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;
using testkit::ProgramRun;

const std::string kError(text::errorMessage);
const std::string kQuestion(text::errorQuestion);

std::ptrdiff_t count(const Lines& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

TEST(Recovery, MessageInRedThenNEnds) {
  for (const char* answer : {"n", "N"}) {
    ProgramRun run;
    EXPECT_EQ(run.run("MISSING.89T", answer), 0);
    const Lines lines = run.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], kError);
    EXPECT_EQ(lines.back(), kQuestion);
    EXPECT_EQ(run.screen.slotOfRowStartingWith("Erreur."), text::slotError);
    EXPECT_EQ(run.screen.slotOfRowStartingWith("Voulez-vous"), text::slotError);
    EXPECT_EQ(run.keysLeft, 0u);
    EXPECT_FALSE(run.exists("LOG.TXT"));
  }
}

TEST(Recovery, AnyOtherKeyStartsANewAttempt) {
  // Missing file: no channel stays open, so every restart is a real retry.
  for (const std::string& restartKey : {"x"s, "\r"s, "\x1b"s, " "s, "\0;"s, "\0H"s, "y"s}) {
    ProgramRun run;
    EXPECT_EQ(run.run("MISSING.89T", restartKey + "n"), 0);
    EXPECT_EQ(count(run.all(), kQuestion), 2) << int(restartKey[0]);
    EXPECT_EQ(run.screen.clears, 2);
    EXPECT_EQ(run.lines().front(), std::string(27, ' ') + "VELLUMIX \x1A LISORAMA v1.2");
  }
}

TEST(Recovery, FailureInTheLinesKeepsWhatWasWritten) {
  ProgramRun run;
  run.write("L.89T", "12345678\rok $\rbad #Lnever closed\rnot reached\r");
  EXPECT_EQ(run.run("L.89T", "n"), 0);
  EXPECT_EQ(run.read("L.TXT"), "\xB3L.89T - Cr\xE9\xE9 le 03-07-2026\xB3\r\n\xA8W012345678\r\nok \\36\r\nbad ");
  EXPECT_EQ(run.read("LOG.TXT"),
            "Conversion de L.89T d\x82"
            "but\x82"
            "e \x85 14:05:09...\r\n");
  const Lines lines = run.lines();
  EXPECT_EQ(lines[lines.size() - 3], text::hyperlinkNotice);
}

TEST(Recovery, AlreadyOpenChannelsRepeatTheQuestionUntilN) {
  ProgramRun run;
  run.write("H.89T", "12345678\r#%\r");
  EXPECT_EQ(run.run("H.89T", "x\r\0;n"s), 0);
  EXPECT_EQ(count(run.all(), kQuestion), 4);
  // Each restart shows the banner and then the question at once.
  const Lines last = run.lines();
  EXPECT_EQ(last, (Lines{std::string(27, ' ') + "VELLUMIX \x1A LISORAMA v1.2", std::string(text::bannerCredits), kError,
                         kQuestion}));
  EXPECT_EQ(run.read("H.TXT"), "\xB3H.89T - Cr\xE9\xE9 le 03-07-2026\xB3\r\n\xA8W012345678\r\n");
}

TEST(Recovery, AlreadyOpenLoopAlsoAsksForTheNameEachTime) {
  ProgramRun run;
  run.write("H.89T", "12345678\r#%\r");
  EXPECT_EQ(run.run("", "H.89T\nxH.89T\nn"), 0);
  EXPECT_EQ(count(run.all(), kQuestion), 2);
  EXPECT_EQ(run.lines()[3], "Fichier \x85 convertir :> H.89T");
}

TEST(Recovery, MistypedNameThenACorrectOneConverts) {
  ProgramRun run;
  run.write("GOOD.89T", "abcdefgh");
  EXPECT_EQ(run.run("", "nope.89t\nxGOOD.89T\nk"), 0);
  EXPECT_EQ(run.read("GOOD.TXT"), "\xB3GOOD.89T - Cr\xE9\xE9 le 03-07-2026\xB3\r\n\xA8W0abcdefgh\r\n");
  EXPECT_EQ(run.lines().back(),
            "Conversion termin\x82"
            "e! " +
                std::to_string(run.read("GOOD.TXT").size()) + " octets");
}

TEST(Recovery, KeyTypedAheadOfTheFailureIsTheAnswer) {
  // The scripted keys are all typed ahead: the "N" after the name is waiting
  // in the type-ahead when the line loop fails.
  ProgramRun run;
  run.write("F.89T", "12345678\r#C%12");
  EXPECT_EQ(run.run("", "F.89T\nNleft over"), 0);
  EXPECT_EQ(run.keysLeft, 9u);
}

TEST(Recovery, KeyboardRunningDryAtTheQuestionEndsWithStatusOne) {
  ProgramRun run;
  run.write("F.89T", "12345678\r#%");
  EXPECT_EQ(run.run("F.89T", ""), 1);
  EXPECT_EQ(run.read("F.TXT"),
            "\xB3"
            "F.89T - Cr\xE9\xE9 le 03-07-2026\xB3\r\n\xA8W012345678\r\n");
}

TEST(Recovery, KeyboardRunningDryAfterCompletionIsStillSuccess) {
  ProgramRun run;
  run.write("OK.89T", "abcdefgh");
  EXPECT_EQ(run.run("OK.89T", ""), 0);
  EXPECT_TRUE(run.exists("OK.TXT"));
}

TEST(Recovery, FullDiskClosesTheChannelAndRestartMeetsTheOpenInput) {
  ProgramRun run;
  run.write("BIG.89T",
            "12345678\r" + std::string(30000, 'x') + "\r" + std::string(30000, 'y') + "\r" + std::string(30000, 'z'));
  run.fullDisk = {"BIG.TXT"};
  EXPECT_EQ(run.run("BIG.89T", "xn"), 0);
  EXPECT_EQ(count(run.all(), kQuestion), 2);
  EXPECT_EQ(run.read("LOG.TXT"),
            "Conversion de BIG.89T d\x82"
            "but\x82"
            "e \x85 14:05:09...\r\n");
}

// The log fails only at its close, when every other channel is closed: the
// next attempt opens the input again but neither the output nor the log,
// which keep what the failed attempt wrote; its notices are not shown again.
TEST(Recovery, RetryAfterTheLogFailedAtItsCloseLeavesTheOutputWhole) {
  ProgramRun run;
  run.write("L.89T", "12345678\r#Lx#L and #Ly#L\r\f\f");
  run.fullDisk = {"LOG.TXT"};
  EXPECT_EQ(run.run("L.89T", "xn"), 0);
  EXPECT_EQ(count(run.all(), kQuestion), 2);
  EXPECT_EQ(count(run.all(), "Les liens hypertextes (#L) ne sont pas support\x82s."), 1);
  EXPECT_EQ(count(run.all(), "Des marque-pages ont \x82t\x82 supprim\x82s."), 1);
  EXPECT_EQ(run.read("L.TXT").substr(30), "\xA8W012345678\r\n and \r\n\\p\\p\r\n");
}

// The output failing at its close leaves the log open: a retry whose output
// would be that log is refused before it can empty it.
TEST(Recovery, ARetryWhoseOutputIsTheLogLeftOpenIsRefused) {
  ProgramRun run;
  run.write("S.89T", "12345678\r");
  run.write("LOG.89T", "12345678\r");
  run.fullDisk = {"S.TXT"};
  EXPECT_EQ(run.run("", "S.89T\nxLOG.89T\nn"), 0);
  ASSERT_EQ(run.screen.causes.size(), 2u);
  EXPECT_TRUE(run.screen.causes[0].starts_with("vel2lis: S.89T: error: disk full; LOG.TXT is still open"))
      << run.screen.causes[0];
  EXPECT_EQ(run.screen.causes[1],
            "vel2lis: LOG.89T and LOG.TXT are still open from the failed attempt: answer N and "
            "run vel2lis again");
  EXPECT_TRUE(run.read("LOG.TXT").starts_with("Conversion de S.89T")) << run.read("LOG.TXT");
}

TEST(Fatal, FullDiskWhileEndingIsFatal) {
  ProgramRun run;
  run.write("E.89T", "12345678\r#%");
  run.fullDisk = {"E.TXT"};
  EXPECT_EQ(run.run("E.89T", "n"), exitStatus::fatal);
  EXPECT_EQ(run.lines().back(), "Erreur fatale \x85 la fermeture des fichiers: disk full. Fin du programme.");
  EXPECT_TRUE(run.exists("LOG.TXT"));
}

TEST(Fatal, DisplayThatCannotBeSetEndsAtOnce) {
  ProgramRun run;
  run.screen.refuseMode = true;
  run.write("A.89T", "abcdefgh");
  EXPECT_EQ(run.run("A.89T", "n"), exitStatus::fatal);
  EXPECT_FALSE(run.exists("A.TXT"));
  EXPECT_EQ(run.lines().back(), "Erreur fatale au d\x82marrage: device unavailable. Fin du programme.");
}

TEST(Break, EndsWithChannelsClosedAndTheOutputKept) {
  ProgramRun run;
  std::string document = "12345678\r";
  for (int line = 0; line < 50; ++line) document += "line " + std::to_string(line) + "\r";
  run.write("S.89T", document);
  run.interrupts.signal = 2;
  run.interrupts.breakAfterChecks = 11;  // one check per attempt, then one per line
  EXPECT_EQ(run.run("S.89T", "k"), 130);
  const std::string output = run.read("S.TXT");
  EXPECT_NE(output.find("line 8\r\n"), std::string::npos);
  EXPECT_EQ(output.find("line 9"), std::string::npos);
  EXPECT_EQ(run.keysLeft, 1u);
}

// The line the user's own screen keeps after the program's screen is gone:
// how the run ended, or nothing when it ended before a conversion or an error.
TEST(KeptLine, TheCompletionOrTheErrorOfTheRun) {
  struct Case {
    const char* name;
    std::string document;  // empty: no such file
    std::string keys;
    std::string kept;
  };
  const std::string done = "<completion>";
  const Case cases[] = {
      {"completed", "12345678", "k", done},
      {"keys ended at the last wait", "12345678", "", done},
      {"failure answered N", "", "n", kError},
      {"failure, restart, keys ended", "", "x", kError},
      {"refused name, keys ended", "", "", std::string(text::refuseTxt)},
      {"fatal while closing", "12345678\r#%", "n",
       "Erreur fatale \x85 la fermeture des fichiers: disk full. Fin du programme."},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    if (!c.document.empty()) run.write("K.89T", c.document);
    if (c.kept.starts_with("Erreur fatale")) run.fullDisk = {"K.TXT"};
    run.run(c.kept == text::refuseTxt ? "K.TXT" : "K.89T", c.keys);
    const std::string expected = c.kept == done ? "Conversion termin\x82"
                                                  "e! " +
                                                      std::to_string(run.read("K.TXT").size()) + " octets"
                                                : c.kept;
    EXPECT_EQ(run.screen.kept, expected) << c.name;
  }
}

}  // namespace
}  // namespace vel2lis
