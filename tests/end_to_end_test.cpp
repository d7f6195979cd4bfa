// The built program, run as a user or a script runs it: through pipes in a
// temporary directory, and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "calculator_file.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using testkit::runProcess;
using testkit::TempDir;

// The build supplies both paths as macros. Each child works inside its own temporary directory, so
// a path relative to the build tree would not be found from there.
const std::string kProgram = VEL2LIS_BINARY;
const std::filesystem::path kExamples = VEL2LIS_EXAMPLES;

const std::string kBannerUtf8 = std::string(27, ' ') + "VELLUMIX \u2192 LISORAMA v1.2\n";

// The copy gets a lower-case name, so tests can tell which spelling the program uses for the
// output. The returned bytes let a caller work out the size the transcript must report.
std::string copyExample(const TempDir& dir) {
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("livre.89t"));
  return testkit::readFile(dir.file("livre.89t"));
}

TEST(Pipes, ConvertsTheExampleWithAPlainTranscript) {
  TempDir dir;
  const std::string document = copyExample(dir);
  // The single "k" answers the key wait that follows a finished conversion.
  const auto result = runProcess(kProgram, {"livre.89t"}, dir.path().string(), "k");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // On a pipe no ESC byte may appear: the screen switching and colours the terminal tests look for
  // must be absent here.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);

  const std::string output = testkit::readFile(dir.file("LIVRE.TXT"));
  // Some literals are split because a hex escape takes every hex digit after it: "\xA8F1C" would
  // be read as one escape, while "\xA8" "F1C" is the byte followed by text. Keep the splits before
  // F, E, b and e; W, S, R, L and P need none.
  const std::string expectedLines =
      "\xA8W0Le Petit Guide de la Calculatrice\r\n"
      "\xC6R0,502,159,504\xC6\r\n"
      "\xA8" "F1Chapitre 1\xA8" "F0 : Premiers pas\r\n"
      "Ce livre montre comment lire un texte sur la calculatrice.\r\n"
      "Un stylo coute 2 \\36, et le dossier C:\\\\LIVRES en est un exemple.\r\n"
      "\xA8S1Un mot important\xA8S0 reste visible apres la conversion.\r\n"
      "Voir  pour la suite.\r\n"
      "\xA8W1\r\n"
      "\xC6" "Epage=1 ; prix=2$\xC6\r\n"
      "\xC6L0,503,159,503\xC6\r\n"
      "Caracteres par leur code : \\233, \\14 et \\65.\r\n"
      "&Une esperluette en debut de ligne.\r\n"
      "Un code inconnu : #Z, et un diese : #5\r\n"
      "\xC6Pimprimer tout\xC6\r\n"
      "&xcode de ligne inconnu\r\n"
      "Aligne a droite\r\n"
      "\\p\xA8" "F2Chapitre 2\r\n"
      "Fin du premier livre.\r\n";
  // This has to stop the test: with a shorter output the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GT(output.size(), expectedLines.size());
  // The first 21 bytes end just before the date, which changes from run to run. The text between
  // them and the expected lines is therefore left unchecked.
  EXPECT_EQ(output.substr(0, 21), "\xB3LIVRE.89T - Cr\xE9\xE9 le ");
  EXPECT_EQ(output.substr(output.size() - expectedLines.size()), expectedLines);

  const std::string log = testkit::readFile(dir.file("LOG.TXT"));
  // The log encodes accents differently from the output: é is \x82 here but \xE9 in the output's
  // title line. Position 0 means that nothing comes before this sentence.
  EXPECT_EQ(log.find("Conversion de LIVRE.89T d\x82" "but\x82" "e \x85 "), 0u);
  // One long search string checks the order of the messages and that nothing stands between them.
  // It stops before the closing date.
  EXPECT_NE(log.find("\r\nCode d'alignement ou de marge supprim\x82: CL\r\n"
                     "Lien hypertexte supprim\x82: #Lchapitre 2#L\r\n"
                     "Code de format #Z non-reconnu!\r\n"
                     "Code de format &x non-reconnu!\r\n"
                     "Code d'alignement ou de marge supprim\x82: RA\r\n"
                     "1 Marque-page supprim\x82s\r\n"
                     "Conversion termin\x82" "e correctement \x85 "),
            std::string::npos);

  // The whole transcript is compared, so one extra or missing line fails. Both sizes are taken
  // from the real data rather than written out as numbers.
  const std::string expectedTranscript =
      kBannerUtf8 + std::string(33, ' ') + "Convertisseur de livres TI-89 / TI-92+\n" +
      "Conversion de LIVRE... " + std::to_string(document.size()) + " octets\n" +
      "Marges et autres alignements incompatibles. Consultez la doc de Lisorama\n"
      "Les liens hypertextes (#L) ne sont pas support\u00e9s.\n"
      "Code de format #Z non-reconnu!\n"
      "Code de format &x non-reconnu!\n"
      "Des marque-pages ont \u00e9t\u00e9 supprim\u00e9s.\n"
      "Conversion termin\u00e9e! " + std::to_string(output.size()) + " octets\n";
  EXPECT_EQ(result.out, expectedTranscript);
}

TEST(Pipes, PromptsForTheNameOnStandardInput) {
  TempDir dir;
  copyExample(dir);
  const auto result = runProcess(kProgram, {}, dir.path().string(), "livre.89t\n");
  EXPECT_EQ(result.exitStatus, 0);
  // A pipe echoes nothing, so the name after ":> " must have been written by the program itself.
  EXPECT_NE(result.out.find("Vous pouvez sp\u00e9cifier le fichier \u00e0 convertir en ligne de commande!\n"
                            "Fichier \u00e0 convertir :> livre.89t\n"),
            std::string::npos);
  // A name typed at the prompt keeps its case, giving livre.TXT, whereas the same name as an
  // argument gives LIVRE.TXT.
  EXPECT_TRUE(std::filesystem::exists(dir.file("livre.TXT")));
}

const std::string kQuestionUtf8 =
    "Erreur. Soit le texte n'est pas valide, soit vous devez v\u00e9rifier votre saisie.\n"
    "Voulez-vous continuer? N pour arr\u00eater!\n";

// Counts matches, moving on by one character after each, so overlapping ones count too.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Pipes, FailureThenNEndsWithStatusZero) {
  TempDir dir;
  // The third line opens a link and never closes it, which makes the conversion fail after two
  // good lines.
  testkit::writeFile(dir.file("BAD.89T"), "12345678\rgood\r#Lnot closed\r");
  const auto result = runProcess(kProgram, {"BAD.89T"}, dir.path().string(), "n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(occurrences(result.out, kQuestionUtf8), 1u);
  // Bytes 0 to 31 are the title line, whose length follows the file name: 32 for BAD.89T, 30 for
  // A.89T in a later test. The two lines before the failure must have been kept.
  EXPECT_EQ(testkit::readFile(dir.file("BAD.TXT")).substr(32), "\xA8W012345678\r\ngood\r\n");
}

TEST(Pipes, RestartThenNShowsTheQuestionTwice) {
  TempDir dir;
  testkit::writeFile(dir.file("BAD.89T"), "12345678\r#%");
  // The "x" restarts the program, which fails again on the same document; the "n" then ends it.
  // The second banner shows that the restart begins from the top.
  const auto result = runProcess(kProgram, {"BAD.89T"}, dir.path().string(), "xn");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(occurrences(result.out, kQuestionUtf8), 2u);
  EXPECT_EQ(occurrences(result.out, kBannerUtf8), 2u);
}

// The file does not exist, so the question comes up with no answer to read. Status 1 sets this
// apart from an explicit N, which gives 0.
TEST(Pipes, EndOfInputAtTheQuestionIsStatusOne) {
  TempDir dir;
  const auto result = runProcess(kProgram, {"NONE.89T"}, dir.path().string(), "");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(occurrences(result.out, kQuestionUtf8), 1u);
}

TEST(Pipes, ArgumentsAreJoinedIntoOneName) {
  TempDir dir;
  testkit::writeFile(dir.file("MY BOOK.89T"), "abcdefgh");
  // The words are joined by one space and put in upper case. Input is empty here, yet the status
  // is 0: running out of input matters at the question, not at the final key wait.
  const auto result = runProcess(kProgram, {"my", "book.89t"}, dir.path().string(), "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("MY BOOK.TXT")));
}

TEST(Pipes, FileNamesNeverReachTheScreenAsControlBytes) {
  TempDir dir;
  const auto result = runProcess(kProgram, {}, dir.path().string(), "\x1b[31mred.89t\n");
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  // ESC is shown as a left arrow, and the rest of the sequence stays as harmless text.
  EXPECT_NE(result.out.find("\u2190[31mred.89t"), std::string::npos);
}

// Moves past each whole match, so matches never overlap. The part must not be empty, or the search
// would stay at the same place for ever.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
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
           // Fails as the channels close: the restart opens the output anew
           // and then meets the log channel still open.
           Case{2'000, 0},
           // Fails while converting: the restart meets the open input, and
           // the output keeps what fitted.
           Case{20'000, 100 * 512},
       }) {
    TempDir dir;
    std::string document;
    // Each line is 40 bytes with its CR LF, so the documents are 80,000 and 800,000 bytes, both
    // above the limit of 100 * 512 = 51,200.
    for (std::size_t line = 0; line < c.lines; ++line) document += "texte d'une ligne du livre, assez long\r\n";
    testkit::writeFile(dir.file("BIG.89T"), document);
    // 100 blocks of 512 bytes: less than the output, more than the log.
    const auto result = runProcess("/bin/sh", {"-c", "ulimit -f 100 && exec \"$0\" BIG.89T", kProgram},
                                   dir.path().string(), "xn");
    // Passing the limit raises SIGXFSZ, which kills a process by default; zero shows the program
    // survived it. The exec makes the signal and status the program's own, not the shell's.
    EXPECT_EQ(result.signal, 0) << c.lines;
    EXPECT_EQ(result.exitStatus, 0) << c.lines;
    EXPECT_EQ(count(result.out, "Voulez-vous continuer? N pour arr\u00eater!"), 2u) << result.out;
    EXPECT_EQ(std::filesystem::file_size(dir.file("BIG.TXT")), c.outputLeft) << c.lines;
  }
}

TEST(Pipes, UnwritableConsoleGivesTheFatalReportOnStandardError) {
  TempDir dir;
  testkit::writeFile(dir.file("A.89T"), "abcdefgh");
  // Writes to /dev/full fail with "no space left", and only standard output goes there, so the
  // report can still be read from standard error. The shell takes the program's path as $0.
  const auto result = runProcess("/bin/sh", {"-c", "exec \"$0\" A.89T >/dev/full", kProgram}, dir.path().string(), "");
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_NE(result.err.find("Erreur fatale"), std::string::npos) << result.err;
  // The document is still converted in full although the screen could not be written.
  EXPECT_EQ(testkit::readFile(dir.file("A.TXT")).substr(30), "\xA8W0abcdefgh\r\n");
}

// COLORTERM is what asks for 24-bit colours; the fallback test leaves it out.
std::vector<std::string> terminalEnvironment() {
  return {"TERM=xterm-256color", "COLORTERM=truecolor", "PATH=/usr/bin:/bin"};
}

const std::string kLeaveScreen = "\x1b[?1049l";

// What the user's own screen got after the program left its screen, without
// the carriage returns the terminal adds.
std::string afterLeaving(const std::string& screen) {
  const std::size_t left = screen.rfind(kLeaveScreen);
  // This text can't equal a completion line, so a comparison fails with a readable reason.
  if (left == std::string::npos) return "<never left>";
  std::string after = screen.substr(left + kLeaveScreen.size());
  std::erase(after, '\r');
  return after;
}

// Reads the size from disk, so call it only once the program has ended and the file is complete.
std::string completionLine(const TempDir& dir, const std::string& output) {
  return "Conversion termin\u00e9e! " + std::to_string(std::filesystem::file_size(dir.file(output))) + " octets\n";
}

TEST(Terminal, AlternateScreenColoursAndAKeyToEnd) {
  TempDir dir;
  copyExample(dir);
  testkit::PtyProcess program(kProgram, {"livre.89t"}, dir.path().string(), terminalEnvironment());
  // The key is sent only after this text shows, so that it meets the final wait.
  ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << program.output();
  program.send("k");
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& screen = program.output();
  // Position 0: nothing may be printed on the user's own screen before the switch.
  EXPECT_EQ(screen.find("\x1b[?1049h"), 0u);
  EXPECT_NE(screen.find("\x1b[38;2;125;194;255m" + std::string(27, ' ') + "VELLUMIX \u2192"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[38;2;194;125;255m"), std::string::npos);
  ASSERT_NE(screen.rfind(kLeaveScreen), std::string::npos);
  EXPECT_LT(screen.find("Conversion termin"), screen.rfind(kLeaveScreen));
  // The user's own screen keeps the completion line, and nothing more.
  EXPECT_EQ(afterLeaving(screen), completionLine(dir, "LIVRE.TXT"));
  EXPECT_TRUE(program.canonicalWithEcho());
  EXPECT_TRUE(std::filesystem::exists(dir.file("LIVRE.TXT")));
}

TEST(Terminal, Fallback256ColoursWithoutTrueColour) {
  TempDir dir;
  testkit::PtyProcess program(kProgram, {"NONE.89T"}, dir.path().string(), {"TERM=xterm"});
  ASSERT_TRUE(program.waitFor("N pour arr")) << program.output();
  program.send("n");
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(program.output().find("\x1b[38;2;"), std::string::npos);
  EXPECT_NE(program.output().find("\x1b[38;5;196m"), std::string::npos);  // the red of the error
}

TEST(Terminal, BreakDuringAKeyWaitRestoresTheTerminal) {
  TempDir dir;
  const std::string document = copyExample(dir);
  testkit::PtyProcess program(kProgram, {"livre.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << program.output();
  program.signal(SIGINT);
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  // The program catches the signal and exits by itself with 128 + 2 = 130, as a shell would report
  // it; death by the signal would fail the WIFEXITED check.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_LT(program.output().find("Conversion termin"), program.output().rfind(kLeaveScreen));
  EXPECT_EQ(afterLeaving(program.output()), completionLine(dir, "LIVRE.TXT"));
  EXPECT_TRUE(program.canonicalWithEcho());
  const std::string log = testkit::readFile(dir.file("LOG.TXT"));
  EXPECT_NE(log.find("Conversion termin\x82" "e correctement"), std::string::npos);
}

// The output is written behind the conversion by a thread of its own once
// it passes one block: a break at the recovery prompt, while that thread
// is still there, must reach the key wait and end the program all the same.
TEST(Terminal, BreakAtTheRecoveryPromptOfALargeDocument) {
  TempDir dir;
  std::string document;
  // 12,000 lines of 56 bytes make 672,000 bytes, and the unclosed link after them brings up the
  // recovery prompt.
  for (int line = 0; line < 12000; ++line) document += "une ligne de texte assez longue pour remplir le tampon\r\n";
  document += "#Lopen\r\n";
  testkit::writeFile(dir.file("BIG.89T"), document);
  testkit::PtyProcess program(kProgram, {"big.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor("N pour arr")) << program.output();
  program.signal(SIGINT);
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status)) << program.output();
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_TRUE(program.canonicalWithEcho());
  // Every line before the failing one is in the output, in order.
  const std::string output = testkit::readFile(dir.file("BIG.TXT"));
  // Drops the 8 bytes of "#Lopen\r\n", the line that fails.
  const std::string lines = document.substr(0, document.size() - 8);
  ASSERT_GE(output.size(), lines.size());
  // Only the tail is compared, because the title line and a style code come before the first line.
  EXPECT_EQ(output.substr(output.size() - lines.size()), lines);
}

TEST(Terminal, BreakAtThePromptRestoresTheTerminal) {
  TempDir dir;
  testkit::PtyProcess program(kProgram, {}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor(":> ")) << program.output();
  // No Enter is sent, so the signal arrives with the name half typed.
  program.send("half a na");
  program.signal(SIGTERM);
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_GT(program.output().rfind("\x1b[?1049l"), program.output().rfind(":> "));
  EXPECT_TRUE(program.canonicalWithEcho());
  // Without a finished name, no log may have been created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.TXT")));
}

// The keys give "livr", "livre.89", then "ivre.89" after Home and Delete, "livre.89" with the new
// "l", and "livre.89t" at the End. A wrong edit names a file that does not exist, and the
// completion line never comes.
TEST(Terminal, LineEditingAtThePrompt) {
  TempDir dir;
  copyExample(dir);
  testkit::PtyProcess program(kProgram, {}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor(":> ")) << program.output();
  // Typed "livrX", Backspace, "e.89", Home, Delete, "l", End, "t", Enter.
  program.send("livrX\x7f" "e.89\x1b[H\x1b[3~l\x1b[Ft\r");
  ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << program.output();
  program.send("\x1b[15~");  // F5 counts as a key
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("livre.TXT")));
}

}  // namespace
}  // namespace vel2lis
