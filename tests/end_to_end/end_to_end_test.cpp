// The built program, run as a script runs it: through pipes in a temporary
// directory (on a pseudo-terminal: terminal_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "calculator_file.hpp"
#include "convert/messages.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using testkit::occurrences;
using testkit::runProcess;
using testkit::TempDir;

const std::string kProgram = VEL2LIS_BINARY;
const std::filesystem::path kExamples = VEL2LIS_EXAMPLES;

const std::string kBannerUtf8 = std::string(27, ' ') + "VELLUMIX \u2192 LISORAMA v1.2\n";

std::string copyExample(const TempDir& dir) {
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("livre.89t"));
  return testkit::readFile(dir.file("livre.89t"));
}

TEST(Pipes, ConvertsTheExampleWithAPlainTranscript) {
  TempDir dir;
  const std::string document = copyExample(dir);
  const auto result = runProcess(kProgram, {"livre.89t"}, dir.path().string(), "k");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);

  const std::string output = testkit::readFile(dir.file("LIVRE.TXT"));
  const std::string expectedLines =
      "\xA8W0Le Petit Guide de la Calculatrice\r\n"
      "\xC6R0,502,159,504\xC6\r\n"
      "\xA8"
      "F1Chapitre 1\xA8"
      "F0 : Premiers pas\r\n"
      "Ce livre montre comment lire un texte sur la calculatrice.\r\n"
      "Un stylo coute 2 \\36, et le dossier C:\\\\LIVRES en est un exemple.\r\n"
      "\xA8S1Un mot important\xA8S0 reste visible apres la conversion.\r\n"
      "Voir  pour la suite.\r\n"
      "\xA8W1\r\n"
      "\xC6"
      "Epage=1 ; prix=2$\xC6\r\n"
      "\xC6L0,503,159,503\xC6\r\n"
      "Caracteres par leur code : \\233, \\14 et \\65.\r\n"
      "&Une esperluette en debut de ligne.\r\n"
      "Un code inconnu : #Z, et un diese : #5\r\n"
      "\xC6Pimprimer tout\xC6\r\n"
      "&xcode de ligne inconnu\r\n"
      "Aligne a droite\r\n"
      "\\p\xA8"
      "F2Chapitre 2\r\n"
      "Fin du premier livre.\r\n";
  ASSERT_GT(output.size(), expectedLines.size());
  EXPECT_EQ(output.substr(0, 21), "\xB3LIVRE.89T - Cr\xE9\xE9 le ");
  EXPECT_EQ(output.substr(output.size() - expectedLines.size()), expectedLines);

  const std::string log = testkit::readFile(dir.file("LOG.TXT"));
  EXPECT_EQ(log.find("Conversion de LIVRE.89T d\x82"
                     "but\x82"
                     "e \x85 "),
            0u);
  EXPECT_NE(log.find("\r\nCode d'alignement ou de marge supprim\x82: CL\r\n"
                     "Lien hypertexte supprim\x82: #Lchapitre 2#L\r\n"
                     "Code de format #Z non-reconnu!\r\n"
                     "Code de format &x non-reconnu!\r\n"
                     "Code d'alignement ou de marge supprim\x82: RA\r\n"
                     "1 Marque-page supprim\x82s\r\n"
                     "Conversion termin\x82"
                     "e correctement \x85 "),
            std::string::npos);

  const std::string expectedTranscript = kBannerUtf8 + std::string(33, ' ') +
                                         "Convertisseur de livres TI-89 / TI-92+\n" + "Conversion de LIVRE... " +
                                         std::to_string(document.size()) + " octets\n" +
                                         "Marges et autres alignements incompatibles. Consultez la doc de Lisorama\n"
                                         "Les liens hypertextes (#L) ne sont pas support\u00e9s.\n"
                                         "Code de format #Z non-reconnu!\n"
                                         "Code de format &x non-reconnu!\n"
                                         "Des marque-pages ont \u00e9t\u00e9 supprim\u00e9s.\n"
                                         "Conversion termin\u00e9e! " +
                                         std::to_string(output.size()) + " octets\n";
  EXPECT_EQ(result.out, expectedTranscript);
}

TEST(Pipes, PromptsForTheNameOnStandardInput) {
  TempDir dir;
  copyExample(dir);
  const auto result = runProcess(kProgram, {}, dir.path().string(), "livre.89t\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.out.find("Vous pouvez sp\u00e9cifier le fichier \u00e0 convertir en ligne de commande!\n"
                            "Fichier \u00e0 convertir :> livre.89t\n"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.file("livre.TXT")));
}

const std::string kQuestionUtf8 =
    "Erreur. Soit le texte n'est pas valide, soit vous devez v\u00e9rifier votre saisie.\n"
    "Voulez-vous continuer? N pour arr\u00eater!\n";

TEST(Pipes, FailureThenNEndsWithStatusZero) {
  TempDir dir;
  testkit::writeFile(dir.file("BAD.89T"), "12345678\rgood\r#Lnot closed\r");
  const auto result = runProcess(kProgram, {"BAD.89T"}, dir.path().string(), "n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(occurrences(result.out, kQuestionUtf8), 1u);
  EXPECT_EQ(testkit::readFile(dir.file("BAD.TXT")).substr(32), "\xA8W012345678\r\ngood\r\n");
}

// Each failure's cause is one line on standard error; the transcript is the
// same whatever the cause.
TEST(Pipes, EachFailureTellsItsCauseOnStandardErrorAlone) {
  TempDir dir;
  testkit::writeFile(dir.file("BAD.89T"), "12345678\rgood\r#Lnot closed\r");
  const std::string banner = kBannerUtf8 + std::string(33, ' ') + "Convertisseur de livres TI-89 / TI-92+\n";
  const std::string stillOpen =
      "BAD.89T, BAD.TXT and LOG.TXT are still open from the failed attempt: answer N and run vel2lis again\n";
  const auto bad = runProcess(kProgram, {"bad.89t"}, dir.path().string(), "xn");
  EXPECT_EQ(bad.exitStatus, 0);
  EXPECT_EQ(bad.err,
            "vel2lis: BAD.89T:3: error: hyperlink #L not closed on its line; " + stillOpen + "vel2lis: " + stillOpen);
  EXPECT_EQ(bad.out.substr(bad.out.rfind(banner)), banner + kQuestionUtf8);

  const auto missing = runProcess(kProgram, {"--verbose"}, dir.path().string(), "n");
  EXPECT_EQ(missing.err,
            "vel2lis: --VERBOSE: error: file not found; the whole command line is one name (for several files or "
            "options: vel2lis-batch)\n");
  EXPECT_EQ(missing.out, banner + kQuestionUtf8);
}

TEST(Pipes, GroupIsRefusedWhateverTheCaseOfItsNameOrALinkToIt) {
  TempDir dir;
  const std::string group = testkit::groupFile(
      {{"main", "livre1", testkit::textType, " un"}, {"notes", "livre1", testkit::textType, " deux"}});
  testkit::writeFile(dir.file("lib.89g"), group);
  std::filesystem::create_symlink("lib.89g", dir.file("link.89g"));
  // The command line is upper-cased, and so is the output name made of it.
  const std::pair<const char*, const char*> runs[] = {
      {"lib.89g", "LIB.TXT"}, {"LiB.89G", "LIB.TXT"}, {"link.89g", "LINK.TXT"}};
  for (const auto& [name, output] : runs) {
    const auto result = runProcess(kProgram, {name}, dir.path().string(), "n");
    EXPECT_EQ(result.exitStatus, 0) << name;
    EXPECT_EQ(occurrences(result.out, kQuestionUtf8), 1u) << name;
    EXPECT_EQ(result.out.find("Conversion termin"), std::string::npos) << name;
    EXPECT_EQ(testkit::readFile(dir.file(output)), "") << name;
    EXPECT_EQ(testkit::readFile(dir.file("lib.89g")), group) << name;
  }
}

TEST(Pipes, RestartThenNShowsTheQuestionTwice) {
  TempDir dir;
  testkit::writeFile(dir.file("BAD.89T"), "12345678\r#%");
  const auto result = runProcess(kProgram, {"BAD.89T"}, dir.path().string(), "xn");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(occurrences(result.out, kQuestionUtf8), 2u);
  EXPECT_EQ(occurrences(result.out, kBannerUtf8), 2u);
}

TEST(Pipes, EndOfInputAtTheQuestionIsStatusOne) {
  TempDir dir;
  const auto result = runProcess(kProgram, {"NONE.89T"}, dir.path().string(), "");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(occurrences(result.out, kQuestionUtf8), 1u);
}

TEST(Pipes, ArgumentsAreJoinedIntoOneName) {
  TempDir dir;
  testkit::writeFile(dir.file("MY BOOK.89T"), "abcdefgh");
  const auto result = runProcess(kProgram, {"my", "book.89t"}, dir.path().string(), "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("MY BOOK.TXT")));
}

TEST(Pipes, FileNamesNeverReachTheScreenAsControlBytes) {
  TempDir dir;
  const auto result = runProcess(kProgram, {}, dir.path().string(), "\x1b[31mred.89t\n");
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_NE(result.out.find("\u2190[31mred.89t"), std::string::npos);
}

// A limit on file size (ulimit -f) is met like a full disk, and recovered
// from, whether the write that meets it is the one at the end of the
// conversion or one made behind the conversion while it goes on. The keys
// restart once, then stop.
TEST(Pipes, FileSizeLimitIsRecoveredFromLikeAFullDisk) {
  struct Case {
    std::size_t lines;
    std::uintmax_t outputLeft;
  };
  for (const Case& c : {
           // Fails as the channels close: the restart opens the input anew
           // and is refused the output, which keeps what fitted.
           Case{2'000, 100 * 512},
           // Fails while converting (a few blocks after the one that met
           // the limit): the restart meets the open input, and the output
           // keeps what fitted.
           Case{60'000, 100 * 512},
       }) {
    TempDir dir;
    std::string document;
    for (std::size_t line = 0; line < c.lines; ++line) document += "texte d'une ligne du livre, assez long\r\n";
    testkit::writeFile(dir.file("BIG.89T"), document);
    // 100 blocks of 512 bytes: less than the output, more than the log.
    const auto result =
        runProcess("/bin/sh", {"-c", "ulimit -f 100 && exec \"$0\" BIG.89T", kProgram}, dir.path().string(), "xn");
    EXPECT_EQ(result.signal, 0) << c.lines;
    EXPECT_EQ(result.exitStatus, 0) << c.lines;
    EXPECT_EQ(occurrences(result.out, "Voulez-vous continuer? N pour arr\u00eater!"), 2u) << result.out;
    EXPECT_EQ(std::filesystem::file_size(dir.file("BIG.TXT")), c.outputLeft) << c.lines;
  }
}

// Standard output that takes nothing is the screen's failure, told as
// such and never as the document's, whether the conversion had completed
// (the screen first fails at the last key wait) or was under way.
TEST(Pipes, AScreenThatCannotBeWrittenIsNotBlamedOnTheDocument) {
  struct Case {
    const char* label;
    std::string document;
    std::string stillOpen;
  };
  std::string noisy = "12345678\r";
  for (int line = 0; line < 30000; ++line) noisy += " #Z\r";
  const Case cases[] = {
      {"the example, converted whole", testkit::readFile(kExamples / "LIVRE.89T"), ""},
      {"a document whose notices fill the screen's buffer", noisy,
       "; LIVRE.89T, LIVRE.TXT and LOG.TXT are still open from the failed attempt: answer N and run vel2lis again"},
  };
  const std::string screen = "the screen (standard output) could not be written: disk full";
  for (const Case& c : cases) {
    TempDir dir;
    testkit::writeFile(dir.file("LIVRE.89T"), c.document);
    const auto result =
        runProcess("/bin/sh", {"-c", "exec \"$0\" LIVRE.89T >/dev/full", kProgram}, dir.path().string(), "x");
    EXPECT_EQ(result.exitStatus, 3) << c.label;
    EXPECT_EQ(result.err.find("LIVRE.89T:"), std::string::npos) << c.label << ": " << result.err;
    EXPECT_NE(result.err.find("vel2lis: error: " + screen + c.stillOpen + "\n"), std::string::npos)
        << c.label << ": " << result.err;
    EXPECT_NE(result.err.find("Erreur fatale pendant le traitement d'une erreur: " + screen + ". Fin du programme."),
              std::string::npos)
        << c.label << ": " << result.err;
  }
  // The example's files were whole before the screen failed.
  TempDir dir;
  testkit::writeFile(dir.file("LIVRE.89T"), cases[0].document);
  runProcess("/bin/sh", {"-c", "exec \"$0\" LIVRE.89T >/dev/full", kProgram}, dir.path().string(), "x");
  const std::string log = testkit::readFile(dir.file("LOG.TXT"));
  EXPECT_NE(log.find("Conversion termin\x82"
                     "e correctement"),
            std::string::npos);
}

// With the transcript, the warning on LF line ends goes to standard error
// after the screen, and only for a bare text whose lines end so.
TEST(Pipes, LfLineEndsAreWarnedAboutOnStandardError) {
  for (const bool lineFeedsAlone : {true, false}) {
    TempDir dir;
    testkit::writeFile(dir.file("NOTES.DAT"), lineFeedsAlone ? "une\ndeux\n" : "une\r\ndeux\r\n");
    const auto result = runProcess(kProgram, {"notes.dat"}, dir.path().string(), "k");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, lineFeedsAlone ? "vel2lis: NOTES.DAT: warning: lines end with LF alone; the format reads "
                                           "them as one line (vel2lis-batch --lf reads them as lines)\n"
                                         : "");
    EXPECT_EQ(result.out.find("warning"), std::string::npos);
  }
}

TEST(Pipes, UnwritableConsoleGivesTheFatalReportOnStandardError) {
  TempDir dir;
  testkit::writeFile(dir.file("A.89T"), "abcdefgh");
  const auto result = runProcess("/bin/sh", {"-c", "exec \"$0\" A.89T >/dev/full", kProgram}, dir.path().string(), "");
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_NE(result.err.find("Erreur fatale"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(": disk full. Fin du programme."), std::string::npos) << result.err;
  EXPECT_EQ(testkit::readFile(dir.file("A.TXT")).substr(30), "\xA8W0abcdefgh\r\n");
}

// A command tail that is exactly a help or version option is answered on
// standard output; nothing is converted and no file is made.
TEST(Help, OptionsAnswerOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string_view answer;
  };
  const Case cases[] = {
      {{"--help"}, text::usage},
      {{"-h"}, text::usage},
      {{"/?"}, text::usage},
      {{"--version"}, text::version},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto result = runProcess(kProgram, c.args, dir.path().string(), "");
    EXPECT_EQ(result.exitStatus, 0) << c.args[0];
    EXPECT_EQ(result.out, c.answer) << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.args[0];
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  }
}

// Anything more than the option is a name, as it always was.
TEST(Help, AnOptionWithMoreIsADocumentName) {
  TempDir dir;
  testkit::writeFile(dir.file("--HELP X.89T"), "abcdefgh");
  const auto result = runProcess(kProgram, {"--help", "x.89t"}, dir.path().string(), "k");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("--HELP X.TXT")));
}

// A full disk is status 1, told on standard error; a closed standard output
// takes the text into nothing, never into a file the program opens.
TEST(Help, AFullDiskIsStatusOneAndAClosedOutputTakesNothing) {
  struct Case {
    const char* redirection;
    int status;
  };
  for (const Case c : {Case{">/dev/full", 1}, Case{">&-", 0}}) {
    for (const char* option : {"--help", "--version"}) {
      TempDir dir;
      const std::string command = std::string("exec \"$0\" \"$1\" ") + c.redirection;
      const auto result = runProcess("/bin/sh", {"-c", command, kProgram, option}, dir.path().string(), "");
      EXPECT_EQ(result.exitStatus, c.status) << option << c.redirection;
      const std::string why = std::string("vel2lis: cannot write ") + (option[2] == 'v' ? "the version" : "the help") +
                              " to standard output: disk full\n";
      EXPECT_EQ(result.err, c.status == 0 ? "" : why) << option << c.redirection;
      EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << option << c.redirection;
    }
  }
}

// The reader of the screen's pipe goes away: the program ends as a break
// (status 128 + SIGPIPE) with what it converted kept, not with the fatal
// status of a screen that cannot be written.
TEST(Pipes, ScreenReaderGoneEndsAsABreak) {
  TempDir dir;
  std::string document;
  // Far more notices than the screen holds back and the pipe takes.
  for (int line = 0; line < 100; ++line) {
    for (int code = 0; code < 2'000; ++code) document += "#Z";
    document += "\r\n";
  }
  testkit::writeFile(dir.file("BIG.89T"), document);
  const auto result =
      runProcess("/bin/sh", {"-c", "{ \"$0\" BIG.89T; echo $? >status; } | head -c 100 >/dev/null", kProgram},
                 dir.path().string(), "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(testkit::readFile(dir.file("status")), "141\n");
  const std::string output = testkit::readFile(dir.file("BIG.TXT"));
  const std::size_t header = output.find("\xA8W0");
  ASSERT_NE(header, std::string::npos);
  const std::string converted = output.substr(header + 3);
  EXPECT_LT(converted.size(), document.size());
  EXPECT_EQ(converted, document.substr(0, converted.size()));
}

}  // namespace
}  // namespace vel2lis
