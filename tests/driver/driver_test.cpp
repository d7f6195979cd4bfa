// The whole driver on real files: names, channels, the records at the start
// and the end of the output and the log, and the console they go with.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <filesystem>

#include "calculator_file.hpp"
#include "convert/messages.hpp"
#include "driver_harness.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;
using testkit::ProgramRun;

// Runs the driver on files in a directory of the test's own: a test writes its inputs, calls run
// with a command tail and the keys to be typed, then reads back the output, the log and the
// screen. The constants and small functions here build the expected records byte for byte. Inputs
// and any clock setting must be in place before run, since the results are read only afterwards.
const std::string kBanner1 = std::string(27, ' ') + "VELLUMIX \x1A LISORAMA v1.2";
const std::string kBanner2(text::bannerCredits);
// Date and time in these records are those a ProgramRun has when its clock is not set; a test that
// sets the clock spells out its own. The accented e is byte 0xE9 in the title but 0x82 in the log
// and on the console.
const std::string kTitleDate = " - Cr\xE9\xE9 le 03-07-2026\xB3\r\n";
// The literal is split after 0x82 because a hex escape takes every hex digit that follows:
// unsplit, the b of "but" would be read as part of the number.
const std::string kLogStartTail =
    " d\x82"
    "but\x82"
    "e \x85 14:05:09...\r\n";
const std::string kLogEnd =
    "Conversion termin\x82"
    "e correctement \x85 14:05:09\r\n";

// The name goes in as the driver holds it: upper-cased when it came from the command line, as
// typed when it came from the prompt.
std::string title(std::string_view name) { return "\xB3" + std::string(name) + kTitleDate; }
std::string logStart(std::string_view name) { return "Conversion de " + std::string(name) + kLogStartTail; }
std::string completion(std::size_t size) {
  return "Conversion termin\x82"
         "e! " +
         std::to_string(size) + " octets";
}

TEST(Driver, ConvertsACalculatorDocumentEndToEnd) {
  ProgramRun run;
  const std::string document =
      testkit::calculatorFile(" Bonjour $5\r &CTitre\r\fpage#1deux#Lvoir#L\r #U#Z#N\r &&x &\r&E \\$");
  run.write("doc.89t", document);
  ASSERT_EQ(run.run("  doc.89t", "k"), 0);

  // The first character of a line can choose its form: a space is dropped, a form feed becomes \p,
  // and & wraps the line in 0xC6 bytes. Inside a line, $5 becomes \365, #U and #N become the S1
  // and S0 tokens, and the hyperlink vanishes with its text, while the unknown #Z stays.
  const std::string expectedOutput = title("DOC.89T") +
                                     "\xA8W0"
                                     "Bonjour \\365\r\n"
                                     "Titre\r\n"
                                     "\\ppage\xA8"
                                     "F0deux\r\n"
                                     "\xA8S1#Z\xA8S0\r\n"
                                     "&x &\r\n"
                                     "\xC6"
                                     "E \\$\xC6\r\n";
  EXPECT_EQ(run.read("DOC.TXT"), expectedOutput);
  // The layout code is logged with the character after it, hence CT, though the T stays in the
  // output as part of "Titre". The page break is not logged where it occurs but counted, and the
  // count comes just before the end line.
  EXPECT_EQ(run.read("LOG.TXT"), logStart("DOC.89T") +
                                     "Code d'alignement ou de marge supprim\x82: CT\r\n"
                                     "Lien hypertexte supprim\x82: #Lvoir#L\r\n"
                                     "Code de format #Z non-reconnu!\r\n"
                                     "1 Marque-page supprim\x82s\r\n" +
                                     kLogEnd);
  // On screen the notices follow the order of the document, so the page break's comes before the
  // hyperlink's. The name is shown without its last four characters; the first size is that of the
  // input, the last that of the output.
  EXPECT_EQ(
      run.lines(),
      (Lines{kBanner1, kBanner2, "Conversion de DOC... " + std::to_string(document.size()) + " octets",
             std::string(text::layoutNotice), std::string(text::bookmarkNotice), std::string(text::hyperlinkNotice),
             "Code de format #Z non-reconnu!", completion(expectedOutput.size())}));
  // The run must have used up the one key it was given.
  EXPECT_EQ(run.keysLeft, 0u);
}

TEST(Driver, ColoursOfBannerNoticesAndCompletion) {
  ProgramRun run;
  run.write("A.89T", "12345678\f#x&C\r");
  run.run("A.89T", "k");
  EXPECT_EQ(run.screen.slotOfRowStartingWith(std::string(27, ' ') + "VELLUMIX"), 4);
  // The first banner line has only 27 leading spaces, so a prefix of 33 can match only the second.
  EXPECT_EQ(run.screen.slotOfRowStartingWith(std::string(33, ' ')), 5);
  EXPECT_EQ(run.screen.slotOfRowStartingWith("Conversion de"), 6);
  EXPECT_EQ(run.screen.slotOfRowStartingWith("Des marque"), 1);
  EXPECT_EQ(run.screen.slotOfRowStartingWith("Code de format #x"), 3);
  EXPECT_EQ(run.screen.slotOfRowStartingWith("Conversion termin"), 6);
  // Green, yellow, red, light blue, violet, light grey, in levels of 0 to 63.
  const std::vector<std::array<int, 4>> expected = {{1, 0, 48, 0},   {2, 48, 48, 0},  {3, 63, 0, 0},
                                                    {4, 31, 48, 63}, {5, 48, 31, 63}, {6, 48, 48, 48}};
  std::vector<std::array<int, 4>> received;
  // Levels are copied into plain arrays, which compare and print without further help. Their order
  // counts as well: slots must be set from 1 to 6.
  for (const auto& level : run.screen.levels) received.push_back({level.slot, level.red, level.green, level.blue});
  EXPECT_EQ(received, expected);
}

TEST(Driver, EmptyDocumentGivesTitleAndHeaderTokenOnly) {
  ProgramRun run;
  std::string header = "**TI92P*";
  // The file is 90 bytes long and has no text after its header, so the output stops after the
  // token, without a line end.
  header.resize(90, '\0');
  run.write("E.89T", header);
  ASSERT_EQ(run.run("e.89t", "k"), 0);
  const std::string expected = title("E.89T") + "\xA8W0";
  EXPECT_EQ(run.read("E.TXT"), expected);
  EXPECT_EQ(run.read("LOG.TXT"), logStart("E.89T") + kLogEnd);
  // The 3 is the length of the token: byte 0xA8, W and 0.
  EXPECT_EQ(run.lines().back(), completion(title("E.89T").size() + 3));
}

TEST(Driver, TwelvePageBreaksGiveTheCountLine) {
  ProgramRun run;
  run.write("P.89T", "12345678\r" + std::string(12, '\f'));
  run.run("P.89T", "k");
  // Twelve breaks make one log line with their count, not twelve lines.
  EXPECT_EQ(run.read("LOG.TXT"), logStart("P.89T") + "12 Marque-page supprim\x82s\r\n" + kLogEnd);
}

TEST(Driver, TimeTextRoundsUpToTwentyFourHours) {
  ProgramRun run;
  // Half a second before midnight rounds the time up to 24:00:00, yet the date stays on 12-31 and
  // does not move to the next day.
  run.clock.set({2026, 12, 31, 23, 59, 59, 50});
  run.write("T.89T", "abcdefgh");
  run.run("T.89T", "k");
  EXPECT_EQ(run.read("LOG.TXT"),
            "Conversion de T.89T d\x82"
            "but\x82"
            "e \x85 24:00:00...\r\n"
            "Conversion termin\x82"
            "e correctement \x85 24:00:00\r\n");
  // 28 bytes reach just past the second 0xB3: 1 for the first, 5 for the name, 11 for the words,
  // 10 for the date and 1 more.
  EXPECT_EQ(run.read("T.TXT").substr(0, 28), "\xB3T.89T - Cr\xE9\xE9 le 12-31-2026\xB3");
}

TEST(Driver, OutputNameCountsBytesNotExtensions) {
  // Four bytes are cut whatever they are: README keeps 2 of its 6, NOTES.X keeps 3 of its 7.
  for (const auto& [input, output] : {std::pair{"README", "RE.TXT"}, std::pair{"NOTES.X", "NOT.TXT"}}) {
    ProgramRun run;
    run.write(input, "abcdefgh");
    ASSERT_EQ(run.run(input, "k"), 0) << input;
    EXPECT_TRUE(run.exists(output)) << input;
  }
}

TEST(Driver, OutputGoesBesideAnInputInADirectoryAndTheLogStaysHere) {
  ProgramRun run;
  std::filesystem::create_directory(run.dir.file("docs"));
  run.write("docs/a.89t", "abcdefgh");
  // The backslash separates directories, and the upper-cased name finds docs/a.89t whatever its
  // case. The title keeps the name in its command line form.
  ASSERT_EQ(run.run("DOCS\\A.89T", "k"), 0);
  EXPECT_EQ(run.read("docs/A.TXT"), title("DOCS\\A.89T") + "\xA8W0abcdefgh\r\n");
  EXPECT_TRUE(run.exists("LOG.TXT"));
  EXPECT_FALSE(run.exists("docs/LOG.TXT"));
}

TEST(Driver, ExistingOutputInAnotherCaseIsReplaced) {
  ProgramRun run;
  run.write("doc.89t", "abcdefgh");
  run.write("doc.txt", "stale");
  run.write("log.txt", "stale log");
  run.run("DOC.89T", "k");
  EXPECT_EQ(run.read("doc.txt"), title("DOC.89T") + "\xA8W0abcdefgh\r\n");
  // The name on the disk stays as it was, whether the disk tells case or not.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(run.dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared. Exactly three show that no second DOC.TXT or LOG.TXT was created beside the old
  // ones.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"doc.89t", "doc.txt", "log.txt"}));
  EXPECT_EQ(run.read("log.txt"), logStart("DOC.89T") + kLogEnd);
}

TEST(Prompt, AsksWhenTheCommandLineIsEmpty) {
  ProgramRun run;
  run.write("Doc.89t", "abcdefgh");
  // The keys hold the typed line up to the newline, then one key for the end of the run. A
  // prompted name keeps its case, so the output is Doc.TXT, while the echoed line keeps the spaces
  // that the parsed name loses.
  ASSERT_EQ(run.run("", "  Doc.89t  \nk"), 0);
  EXPECT_EQ(run.read("Doc.TXT"), title("Doc.89t") + "\xA8W0abcdefgh\r\n");
  const Lines lines = run.lines();
  // Stops the test here if the screen is too short for the indexes below, which go up to 4.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], text::specifyOnCommandLine);
  EXPECT_EQ(lines[3], "Fichier \x85 convertir :>   Doc.89t  ");
  EXPECT_EQ(lines[4], "Conversion de Doc... 8 octets");
}

TEST(Prompt, QuotedNameMayHoldACommaAndUnquotedMayNot) {
  ProgramRun run;
  run.write("a,b.89t", "abcdefgh");
  // The refused line brings the prompt back at once, with no key to press in between, so the
  // second name follows directly in the keys.
  ASSERT_EQ(run.run("", "a,b.89t\n\"a,b.89t\"  \nk"), 0);
  EXPECT_TRUE(run.exists("a,b.TXT"));
  const Lines lines = run.lines();
  EXPECT_EQ(lines[3], "Fichier \x85 convertir :> a,b.89t");
  EXPECT_EQ(lines[4],
            "Recommencer depuis le d\x82"
            "but");
  EXPECT_EQ(lines[5], "Fichier \x85 convertir :> \"a,b.89t\"  ");
}

TEST(Refusal, TxtNameIsRefusedWithoutOpeningAnything) {
  ProgramRun run;
  run.write("X.TXT", "keep me");
  // Refused from the command line, then asked at the prompt: an empty name
  // fails, and "n" ends.
  EXPECT_EQ(run.run("x.txt", "k\nn"), 0);
  EXPECT_EQ(run.read("X.TXT"), "keep me");
  EXPECT_FALSE(run.exists("LOG.TXT"));
  const Lines all = run.all();
  EXPECT_NE(std::find(all.begin(), all.end(), std::string(text::refuseTxt)), all.end());
  EXPECT_EQ(run.lines()[2], text::specifyOnCommandLine);
  // Told beside the screen, with what to do instead; the empty name typed
  // next fails with a cause of its own.
  ASSERT_FALSE(run.screen.causes.empty());
  EXPECT_EQ(run.screen.causes.front(),
            "vel2lis: X.TXT: error: a .TXT name is refused: its output would be the input itself; give it another "
            "extension (.89T), or convert it with vel2lis-batch -o DIR FILE (another folder) or vel2lis-batch -O "
            "OUTPUT FILE");
}

// Refused and then nothing more typed: the user's screen keeps the refusal.
TEST(Refusal, TheUsersScreenKeepsTheRefusalWhenTheKeysEnd) {
  ProgramRun run;
  EXPECT_EQ(run.run("notes.txt", ""), 1);
  EXPECT_EQ(run.screen.kept, text::refuseTxt);
  ASSERT_EQ(run.screen.causes.size(), 1u);
  EXPECT_NE(run.screen.causes[0].find("NOTES.TXT: error: a .TXT name is refused"), std::string::npos);
}

TEST(Refusal, OnlyTheUpperCaseEndingIsRefused) {
  ProgramRun run;
  run.write("Doc.Txt", "my notes");
  // Doc.Txt passes the refusal; its output Doc.TXT is the same file, which is
  // open for reading, so opening it fails and the input is left untouched.
  EXPECT_EQ(run.run("", "Doc.Txt\nn"), 0);
  EXPECT_EQ(run.read("Doc.Txt"), "my notes");
  EXPECT_EQ(run.lines().back(), text::errorQuestion);
}

TEST(SameFile, LogNamedInputMakesTheLogChannelFail) {
  ProgramRun run;
  run.write("LOG.89T", "abcdefgh");
  EXPECT_EQ(run.run("LOG.89T", "n"), 0);
  EXPECT_EQ(run.lines().back(), text::errorQuestion);
  EXPECT_EQ(run.read("LOG.89T"), "abcdefgh");
}

// Symbolic links are made on Windows only with rights few users have (and
// wine makes none): there only the hard links are tried.
#ifdef _WIN32
constexpr bool kSymbolicLinks = false;
#else
constexpr bool kSymbolicLinks = true;
#endif

// The log is never the file of the document or of its output, whatever
// link leads there: it would empty the document, or mix with the output
// (which, written in place, has already emptied the file it leads to).
TEST(SameFile, ALogThatIsTheInputOrTheOutputByALinkIsRefused) {
  struct Case {
    const char* name;
    const char* linkToLog;
    bool hardLink;
    const char* sameAs;
  };
  const Case cases[] = {
      {"the input is a symbolic link to the log", "BOOK.89T", false, "input"},
      {"the input is a hard link of the log", "BOOK.89T", true, "input"},
      {"the output is a symbolic link to the log", "BOOK.TXT", false, "output"},
      {"the output is a hard link of the log", "BOOK.TXT", true, "output"},
  };
  for (const Case& c : cases) {
    if (!c.hardLink && !kSymbolicLinks) continue;
    ProgramRun run;
    const bool inputIsTheLog = std::string_view(c.sameAs) == "input";
    run.write("LOG.TXT", "abcdefgh the document");
    if (!inputIsTheLog) run.write("BOOK.89T", "abcdefgh another");
    if (c.hardLink) {
      std::filesystem::create_hard_link(run.dir.file("LOG.TXT"), run.dir.file(c.linkToLog));
    } else {
      std::filesystem::create_symlink("LOG.TXT", run.dir.file(c.linkToLog));
    }
    EXPECT_EQ(run.run("BOOK.89T", "n"), 0) << c.name;
    EXPECT_EQ(run.lines().back(), text::errorQuestion) << c.name;
    ASSERT_EQ(run.screen.causes.size(), 1u) << c.name;
    EXPECT_NE(run.screen.causes[0].find("LOG.TXT: error: the same file as the " + std::string(c.sameAs)),
              std::string::npos)
        << c.name << ": " << run.screen.causes[0];
    EXPECT_EQ(run.read("LOG.TXT"), inputIsTheLog ? "abcdefgh the document" : "") << c.name;
  }
}

TEST(Failures, ShortNamesFailAtTheOutputName) {
  // Cutting four characters leaves nothing of "A.89", the empty name or "ab", so a usable name
  // needs at least five. A.89 does exist, which shows that its name alone causes the failure.
  for (const char* typed : {"ab\nn", "\nn", "A.89\nn"}) {
    ProgramRun run;
    run.write("A.89", "abcdefgh");
    EXPECT_EQ(run.run("", typed), 0);
    EXPECT_EQ(run.lines().back(), text::errorQuestion) << typed;
    EXPECT_FALSE(run.exists(".TXT"));
  }
}

// "DOCS\\ABC" less its last four characters is "DOCS": its output would
// replace a file beside the folder that nobody named. It fails instead.
TEST(Failures, AnOutputNameOutsideTheInputsDirectoryIsRefused) {
  // "D\\A\\B" has five characters and is cut to "D", two levels above its input.
  for (const char* name : {"DOCS\\ABC", "DOCS/ABC", "D\\A\\B"}) {
    ProgramRun run;
    std::filesystem::create_directories(run.dir.file("docs/a"));
    run.write("docs/abc", "abcdefgh");
    run.write("docs/a/b", "abcdefgh");
    // Lower-case names are found for upper-cased ones, so a wrongly accepted DOCS.TXT or D.TXT
    // would overwrite these files and change their text.
    run.write("docs.TXT", "precious");
    run.write("d.TXT", "precious");
    EXPECT_EQ(run.run(name, "n"), 0);
    EXPECT_EQ(run.lines().back(), text::errorQuestion) << name;
    EXPECT_EQ(run.read("docs.TXT"), "precious") << name;
    EXPECT_EQ(run.read("d.TXT"), "precious") << name;
  }
}

}  // namespace
}  // namespace vel2lis
