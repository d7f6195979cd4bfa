// The built program on a pseudo-terminal, as a person at a terminal runs it:
// the program's own screen and the user's screen it returns to, plain
// terminals, keys, breaks, hang-ups and the other signals that end it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "one_processor.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "two_processors.hpp"
#include "vt_screen.hpp"

namespace vel2lis {
namespace {

using testkit::PtyProcess;
using testkit::TempDir;

const std::string kProgram = VEL2LIS_BINARY;
const std::filesystem::path kExamples = VEL2LIS_EXAMPLES;

std::string copyExample(const TempDir& dir) {
  std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("livre.89t"));
  return testkit::readFile(dir.file("livre.89t"));
}

std::vector<std::string> terminalEnvironment() {
  return {"TERM=xterm-256color", "COLORTERM=truecolor", "PATH=/usr/bin:/bin"};
}

const std::string kLeaveScreen = "\x1b[?1049l";

// What the user's own screen got after the program left its screen, without
// the carriage returns the terminal adds.
std::string afterLeaving(const std::string& screen) {
  const std::size_t left = screen.rfind(kLeaveScreen);
  if (left == std::string::npos) return "<never left>";
  std::string after = screen.substr(left + kLeaveScreen.size());
  std::erase(after, '\r');
  return after;
}

// What the window shows after the bytes read so far, rows joined by "\n",
// as a terminal of that many rows draws them.
std::string shown(const PtyProcess& program, int rows = 30) {
  testkit::VtScreen screen(80, rows);
  screen.feed(program.output());
  std::string text;
  for (const std::string& row : screen.text()) text += row + "\n";
  return text;
}

// The screen goes out as frames of the cells that changed: a text is waited
// for on the window, not in the bytes.
bool waitForShown(PtyProcess& program, const std::string& text, int rows = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (shown(program, rows).find(text) != std::string::npos) return true;
    program.waitFor("\x01 not sent", std::chrono::milliseconds(20));
  }
  return false;
}

std::string completionLine(const TempDir& dir, const std::string& output) {
  return "Conversion termin\u00e9e! " + std::to_string(std::filesystem::file_size(dir.file(output))) + " octets\n";
}

TEST(Terminal, AlternateScreenColoursAndAKeyToEnd) {
  TempDir dir;
  copyExample(dir);
  testkit::PtyProcess program(kProgram, {"livre.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << program.output();
  program.send("k");
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& screen = program.output();
  EXPECT_EQ(screen.find("\x1b[?1049h"), 0u);
  testkit::VtScreen window(80, 30);
  window.feed(screen.substr(0, screen.rfind(kLeaveScreen)));
  EXPECT_TRUE(window.look()[0].starts_with("{*/2;0;0;0}" + std::string(27, ' ') +
                                           "{2;125;194;255/2;0;0;0}VELLUMIX{*/2;0;0;0} {2;125;194;255/2;0;0;0}\u2192"))
      << window.look()[0];
  EXPECT_NE(window.look()[1].find("{2;194;125;255/2;0;0;0}Convertisseur"), std::string::npos) << window.look()[1];
  ASSERT_NE(screen.rfind(kLeaveScreen), std::string::npos);
  EXPECT_LT(screen.find("Conversion termin"), screen.rfind(kLeaveScreen));
  // The user's own screen keeps the completion line, and nothing more.
  EXPECT_EQ(afterLeaving(screen), completionLine(dir, "LIVRE.TXT"));
  EXPECT_TRUE(program.canonicalWithEcho());
  EXPECT_TRUE(std::filesystem::exists(dir.file("LIVRE.TXT")));
}

// On the full screen the cause waits for the user's own screen: it follows
// the kept error line there, and nothing of it is drawn on the program's.
TEST(Terminal, TheCauseJoinsTheErrorLineKeptAfterLeaving) {
  TempDir dir;
  testkit::writeFile(dir.file("LONG.89T"), "12345678\r" + std::string(40'000, 'x') + "\r");
  testkit::PtyProcess program(kProgram, {"long.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor("N pour arr")) << program.output();
  program.send("n");
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string& screen = program.output();
  EXPECT_GT(screen.find("vel2lis:"), screen.rfind(kLeaveScreen));
  EXPECT_EQ(afterLeaving(screen),
            "Erreur. Soit le texte n'est pas valide, soit vous devez v\u00e9rifier votre saisie.\n"
            "vel2lis: LONG.89T:2: error: line longer than 32,766 bytes; LONG.89T, LONG.TXT and LOG.TXT are still "
            "open from the failed attempt: answer N and run vel2lis again\n");
}

// Each attempt's cause is kept, the first first; a bare text whose lines
// end with LF alone says so in its cause, and in a warning after the
// completion line when it converts.
TEST(Terminal, EveryAttemptsCauseAndTheLfWarningFollowTheKeptLine) {
  struct Case {
    const char* label;
    std::string document;
    std::string keys;
    std::string after;
  };
  std::string longLines;
  while (longLines.size() <= 32'766) longLines += "une ligne du livre\n";
  const std::string error = "Erreur. Soit le texte n'est pas valide, soit vous devez v\u00e9rifier votre saisie.\n";
  const std::string lineFeeds =
      "lines end with LF alone; the format reads them as one line (vel2lis-batch --lf reads "
      "them as lines)";
  const std::string stillOpen =
      "LONG-LF.DAT, LONG-LF.TXT and LOG.TXT are still open from the failed attempt: answer "
      "N and run vel2lis again\n";
  const Case cases[] = {
      {"too long, then a retry", longLines, "xn",
       error + "vel2lis: LONG-LF.DAT:1: error: line longer than 32,766 bytes; its " + lineFeeds + "; " + stillOpen +
           "vel2lis: " + stillOpen},
      {"too long, two retries", longLines, "xyn",
       error + "vel2lis: LONG-LF.DAT:1: error: line longer than 32,766 bytes; its " + lineFeeds + "; " + stillOpen +
           "vel2lis: " + stillOpen + "vel2lis: " + stillOpen},
      {"converted", "une ligne\nune autre\n", "k", "<completion>vel2lis: LONG-LF.DAT: warning: " + lineFeeds + "\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testkit::writeFile(dir.file("LONG-LF.DAT"), c.document);
    testkit::PtyProcess program(kProgram, {"long-lf.dat"}, dir.path().string(), terminalEnvironment());
    // Keys typed ahead answer the questions to come.
    ASSERT_TRUE(program.waitFor(c.keys == "k" ? "Conversion termin" : "N pour arr")) << c.label;
    program.send(c.keys);
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status)) << c.label;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.label;
    std::string expected = c.after;
    if (expected.starts_with("<completion>")) {
      expected.replace(0, std::string("<completion>").size(), completionLine(dir, "LONG-LF.TXT"));
    }
    EXPECT_EQ(afterLeaving(program.output()), expected) << c.label;
  }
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
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_LT(program.output().find("Conversion termin"), program.output().rfind(kLeaveScreen));
  EXPECT_EQ(afterLeaving(program.output()), completionLine(dir, "LIVRE.TXT"));
  EXPECT_TRUE(program.canonicalWithEcho());
  const std::string log = testkit::readFile(dir.file("LOG.TXT"));
  EXPECT_NE(log.find("Conversion termin\x82"
                     "e correctement"),
            std::string::npos);
}

// The output is written behind the conversion by a thread of its own once
// it passes one block: a break at the recovery prompt, while that thread
// is still there, must reach the key wait and end the program all the same.
TEST(Terminal, BreakAtTheRecoveryPromptOfALargeDocument) {
  TempDir dir;
  std::string document;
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
  const std::string lines = document.substr(0, document.size() - 8);
  ASSERT_GE(output.size(), lines.size());
  EXPECT_EQ(output.substr(output.size() - lines.size()), lines);
}

TEST(Terminal, BreakAtThePromptRestoresTheTerminal) {
  TempDir dir;
  testkit::PtyProcess program(kProgram, {}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(waitForShown(program, "convertir :>")) << program.output();
  program.send("half a na");
  program.signal(SIGTERM);
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_GT(program.output().rfind("\x1b[?1049l"), program.output().rfind(":>"));
  EXPECT_TRUE(program.canonicalWithEcho());
  EXPECT_FALSE(std::filesystem::exists(dir.file("LOG.TXT")));
}

TEST(Terminal, LineEditingAtThePrompt) {
  TempDir dir;
  copyExample(dir);
  testkit::PtyProcess program(kProgram, {}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(waitForShown(program, "convertir :>")) << program.output();
  // Typed "livrX", Backspace, "e.89", Home, Delete, "l", End, "t", Enter.
  program.send(
      "livrX\x7f"
      "e.89\x1b[H\x1b[3~l\x1b[Ft");
  ASSERT_TRUE(waitForShown(program, "convertir :> livre.89t\n")) << program.output();
  testkit::VtScreen window(80, 30);
  window.feed(program.output());
  EXPECT_EQ(window.cursorColumn(), 23 + 9);
  EXPECT_TRUE(window.text()[static_cast<std::size_t>(window.cursorRow())].ends_with(":> livre.89t"));
  program.send("\r");
  ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << program.output();
  program.send("\x1b[15~");  // F5 counts as a key
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("livre.TXT")));
}

// A name typed past the right edge goes on on the next row; rubbed out
// again, that row is left blank and the cursor climbs back, as the window
// shows it after each key.
TEST(Terminal, ATypedNameWrapsAndIsRubbedOutOnTheWindow) {
  TempDir dir;
  PtyProcess program(kProgram, {}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(waitForShown(program, "convertir :>")) << program.output();
  program.send(std::string(70, 'a'));
  ASSERT_TRUE(waitForShown(program, "convertir :> " + std::string(57, 'a') + "\n" + std::string(13, 'a') + "\n"))
      << shown(program);
  program.send(std::string(20, '\x7f') + "\x1b[H");
  ASSERT_TRUE(waitForShown(program, "convertir :> " + std::string(50, 'a') + "\n\n")) << shown(program);
  testkit::VtScreen window(80, 30);
  window.feed(program.output());
  EXPECT_EQ(window.cursorColumn(), 23);
  EXPECT_TRUE(window.text()[static_cast<std::size_t>(window.cursorRow())].ends_with(":> " + std::string(50, 'a')));
  program.send("\r");
  ASSERT_TRUE(waitForShown(program, "N pour arr")) << shown(program);
  program.send("n");
  ASSERT_TRUE(WIFEXITED(program.wait()));
}

// A document whose every line is full of unknown codes: each gives a notice
// on the screen, so the screen is written to all through every line.
std::string documentOfNotices(int lines) {
  std::string document;
  for (int line = 0; line < lines; ++line) {
    for (int code = 0; code < 16'000; ++code) document += "#Z";
    document += "\r\n";
  }
  return document;
}

// What was converted is kept: the output after its header is the start of
// the document (unknown codes pass through unchanged).
void expectConvertedPrefix(const TempDir& dir, const std::string& name, const std::string& document) {
  const std::string output = testkit::readFile(dir.file(name));
  const std::size_t header = output.find("\xA8W0");
  ASSERT_NE(header, std::string::npos) << output.substr(0, 80);
  const std::string converted = output.substr(header + 3);
  EXPECT_GT(converted.size(), 0u);
  EXPECT_LT(converted.size(), document.size());
  EXPECT_EQ(converted, document.substr(0, converted.size()));
}

// Closing the window while the program converts: the screen fails after
// the hang-up, and the program ends as the hang-up asks, not with status 3.
TEST(HangUp, WhileConvertingEndsAsTheBreakWithTheConvertedPartKept) {
  TempDir dir;
  const std::string document = documentOfNotices(200);
  testkit::writeFile(dir.file("BIG.89T"), document);
  PtyProcess program(kProgram, {"big.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor("non-reconnu!")) << program.output().substr(0, 400);
  program.hangUp();
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  expectConvertedPrefix(dir, "BIG.TXT", document);
}

// On two processors a document this dense is shared out between a worker
// and the calling thread: a break while it converts, once the first
// mebibyte measured for that is behind, ends it the same way, with whole
// lines of the converted part kept.
TEST(Break, WhileADocumentSharedOutOnTwoProcessorsConvertsKeepsTheConvertedPart) {
  const testkit::OnTwoProcessors two;
  if (!two.pinned()) GTEST_SKIP() << "fewer than two processors to run on";
  TempDir dir;
  const std::string document = testkit::denseDocumentForTwoProcessors();
  testkit::writeFile(dir.file("BIG.89T"), document);
  PtyProcess program(kProgram, {"big.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(dir.waitForWrittenBeside("BIG.89T", std::uintmax_t{3} << 20)) << program.output().substr(0, 400);
  program.signal(SIGINT);
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_TRUE(program.canonicalWithEcho());
  expectConvertedPrefix(dir, "BIG.TXT", document);
  EXPECT_TRUE(testkit::readFile(dir.file("BIG.TXT")).ends_with("\r\n"));
}

// A document dense with notices whose letters change from line to line,
// large enough to be shared out.
std::string documentOfVaryingNotices() {
  static constexpr char kUnknown[] = "ZxQq?kw";
  std::string document;
  for (int line = 0; document.size() < (std::size_t{9} << 20); ++line) {
    for (int code = 0; code < 20; ++code) {
      document += '#';
      document += kUnknown[(line * 3 + code) % 7];
    }
    document += std::string(static_cast<std::size_t>(1500 + line % 97), 'a') + "\r\n";
  }
  return document;
}

// The window when the conversion is done, then the rows the screen kept, as
// a window made too small for it gets them.
std::string windowAndKeptRows(const std::string& document) {
  TempDir dir;
  testkit::writeFile(dir.file("BIG.89T"), document);
  PtyProcess program(kProgram, {"big.89t"}, dir.path().string(), terminalEnvironment());
  EXPECT_TRUE(waitForShown(program, "Conversion termin\u00e9e!")) << program.output().substr(0, 400);
  const std::string window = shown(program);
  program.resize(40, 30);
  EXPECT_TRUE(program.waitFor(kLeaveScreen));
  program.send("k");
  EXPECT_TRUE(WIFEXITED(program.wait()));
  return window + "--- kept:\n" + afterLeaving(program.output());
}

// Shared out, the notices reach the screen in runs, and what would scroll
// out of the rows kept before a run ends is never drawn; on one processor
// every notice is drawn as it comes. Both leave the same window and rows.
TEST(Terminal, NoticesSharedOutLeaveTheScreenOfOneProcessor) {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ASSERT_EQ(::sched_getaffinity(0, sizeof usable, &usable), 0);
  if (CPU_COUNT(&usable) < 2) GTEST_SKIP() << "one processor: nothing is shared out";
  const std::string document = documentOfVaryingNotices();
  const std::string shared = windowAndKeptRows(document);
  std::string alone;
  {
    const testkit::OneProcessor one;
    alone = windowAndKeptRows(document);
  }
  EXPECT_EQ(shared, alone);
  EXPECT_GT(testkit::occurrences(shared, "non-reconnu!"), 150u) << shared.substr(0, 2000);
}

// Signals whose default is to end the program: the terminal is put back
// first, then the program ends as the signal says.
TEST(Signals, EveryEndingSignalRestoresTheTerminalFirst) {
  for (const int number : {SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, SIGRTMIN + 2}) {
    TempDir dir;
    copyExample(dir);
    PtyProcess program("/bin/sh", {"-c", "ulimit -c 0; exec \"$0\" livre.89t", kProgram}, dir.path().string(),
                       terminalEnvironment());
    ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << number;
    program.signal(number);
    const int status = program.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << number;
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_GT(program.output().rfind(kLeaveScreen), program.output().find("Conversion termin")) << number;
    EXPECT_TRUE(program.canonicalWithEcho()) << number;
  }
}

// SIGPIPE is a break: the files are closed and the status is 128 + 13.
TEST(Signals, SigpipeEndsAsABreak) {
  TempDir dir;
  copyExample(dir);
  PtyProcess program(kProgram, {"livre.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << program.output();
  program.signal(SIGPIPE);
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  EXPECT_EQ(afterLeaving(program.output()), completionLine(dir, "LIVRE.TXT"));
  EXPECT_TRUE(program.canonicalWithEcho());
}

TEST(Help, OnATerminalStaysOnTheNormalScreen) {
  for (const char* option : {"--help", "--version"}) {
    TempDir dir;
    PtyProcess program(kProgram, {option}, dir.path().string(), terminalEnvironment());
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 0) << option;
    EXPECT_NE(program.output().find("vel2lis"), std::string::npos) << option;
    EXPECT_EQ(program.output().find('\x1b'), std::string::npos) << option;
    EXPECT_TRUE(program.canonicalWithEcho()) << option;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << option;
  }
}

// Any SGR sequence: colours, or their reset.
const std::regex kColourEscape("\x1b\\[[0-9;]*m");

TEST(PlainTerminal, NoColorKeepsTheScreenWithoutAnyColour) {
  struct Case {
    const char* noColor;
    bool coloured;
  };
  for (const Case c : {Case{"NO_COLOR=1", false}, Case{"NO_COLOR=", true}}) {
    TempDir dir;
    copyExample(dir);
    std::vector<std::string> environment = terminalEnvironment();
    environment.push_back(c.noColor);
    PtyProcess program(kProgram, {"NONE.89T"}, dir.path().string(), environment);
    ASSERT_TRUE(program.waitFor("N pour arr")) << program.output();
    program.send("n");
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& screen = program.output();
    EXPECT_EQ(screen.find("\x1b[?1049h"), 0u) << c.noColor;
    EXPECT_EQ(std::regex_search(screen, kColourEscape), c.coloured) << c.noColor;
    EXPECT_NE(screen.find("\x1b[2J"), std::string::npos) << c.noColor;
    EXPECT_EQ(afterLeaving(screen),
              "Erreur. Soit le texte n'est pas valide, soit vous devez v\u00e9rifier votre saisie.\n"
              "vel2lis: NONE.89T: error: file not found\n")
        << c.noColor;
  }
}

// A dumb terminal, or none named: the plain transcript, with keys read from
// the terminal and the typed name echoed as it is typed.
TEST(PlainTerminal, DumbOrUnnamedTerminalGetsTheTranscript) {
  for (const char* term : std::initializer_list<const char*>{"TERM=dumb", "TERM=", nullptr}) {
    const std::string label = term != nullptr ? term : "no TERM";
    TempDir dir;
    copyExample(dir);
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "COLORTERM=truecolor"};
    if (term != nullptr) environment.push_back(term);
    PtyProcess program(kProgram, {}, dir.path().string(), environment);
    ASSERT_TRUE(program.waitFor(":> ")) << label << program.output();
    program.send("livrX");
    ASSERT_TRUE(program.waitFor(":> livrX")) << label << program.output();
    program.send(
        "\x7f"
        "e.89t\r");
    ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << label << program.output();
    program.send("k");
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status)) << label;
    EXPECT_EQ(WEXITSTATUS(status), 0) << label;
    EXPECT_EQ(program.output().find('\x1b'), std::string::npos) << label;
    EXPECT_NE(program.output().find(":> livrX\b \be.89t\r\n"), std::string::npos) << label;
    EXPECT_TRUE(program.canonicalWithEcho()) << label;
    EXPECT_TRUE(std::filesystem::exists(dir.file("livre.TXT"))) << label;
  }
}

// A window that cannot hold 80 columns and 25 rows gets the transcript, its
// keys still read raw: the name is echoed as it is typed.
TEST(PlainTerminal, ASmallWindowGetsTheTranscript) {
  struct Case {
    unsigned short columns, rows;
    bool fullScreen;
  };
  for (const Case c : {Case{40, 30, false}, Case{79, 30, false}, Case{80, 24, false}, Case{80, 25, true}}) {
    const std::string label = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    TempDir dir;
    copyExample(dir);
    PtyProcess program(kProgram, {}, dir.path().string(), terminalEnvironment(), c.columns, c.rows);
    ASSERT_TRUE(waitForShown(program, "convertir :>", c.rows)) << label << program.output();
    program.send("livre");
    ASSERT_TRUE(waitForShown(program, ":> livre", c.rows)) << label << program.output();
    program.send(".89t\r");
    ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << label << program.output();
    program.send("k");
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status)) << label;
    EXPECT_EQ(WEXITSTATUS(status), 0) << label;
    EXPECT_EQ(program.output().find('\x1b') != std::string::npos, c.fullScreen) << label;
    if (!c.fullScreen) {
      EXPECT_NE(program.output().find(":> livre.89t\r\n"), std::string::npos) << label;
    }
    EXPECT_TRUE(program.canonicalWithEcho()) << label;
    EXPECT_TRUE(std::filesystem::exists(dir.file("livre.TXT"))) << label;
  }
}

// The run of one document on a plain terminal, from the key to leave on:
// the transcript a window too small from the start gets.
std::string plainTranscript(const std::vector<std::string>& args, std::string_view keys) {
  TempDir dir;
  copyExample(dir);
  PtyProcess program(kProgram, args, dir.path().string(), terminalEnvironment(), 40, 30);
  if (args.empty()) {
    EXPECT_TRUE(program.waitFor(":> ")) << program.output();  // the transcript has the bytes as drawn
  }
  program.send(std::string(keys));
  EXPECT_TRUE(program.waitFor("Conversion termin\u00e9e! ")) << program.output();
  program.send("k");
  program.wait();
  std::string transcript = program.output();
  std::erase(transcript, '\r');
  return transcript;
}

// A window made larger, or smaller but still holding the screen, gets the
// screen drawn again as it was first drawn, the line being typed last, and
// the run goes on as before.
TEST(Resize, AWindowThatHoldsTheScreenIsDrawnAgain) {
  for (const auto& [columns, rows] : {std::pair<unsigned short, unsigned short>{120, 40}, {80, 25}}) {
    const std::string label = std::to_string(columns) + "x" + std::to_string(rows);
    TempDir dir;
    copyExample(dir);
    PtyProcess program(kProgram, {}, dir.path().string(), terminalEnvironment());
    ASSERT_TRUE(waitForShown(program, "convertir :>")) << program.output();
    program.send("liv");
    ASSERT_TRUE(waitForShown(program, "convertir :> liv")) << program.output();
    const std::string before = shown(program);
    program.clearOutput();
    program.resize(columns, rows);
    // Drawn again from a cleared window: the same rows, the cursor after
    // the typed text.
    ASSERT_TRUE(waitForShown(program, "convertir :> liv", rows)) << label << program.output();
    const std::string redrawn = program.output();
    EXPECT_TRUE(redrawn.starts_with("\x1b[48;2;0;0;0m\x1b[2J\x1b[H")) << label << redrawn;
    testkit::VtScreen window(80, rows);
    window.feed(redrawn);
    std::string after;
    for (const std::string& row : window.text()) after += row + "\n";
    const auto withoutEmptyRows = [](std::string text) { return text.erase(text.find_last_not_of('\n') + 1); };
    EXPECT_EQ(withoutEmptyRows(after), withoutEmptyRows(before)) << label;
    EXPECT_EQ(window.cursorColumn(), 26) << label;
    EXPECT_TRUE(window.text()[static_cast<std::size_t>(window.cursorRow())].ends_with(":> liv")) << label;
    EXPECT_EQ(redrawn.find(kLeaveScreen), std::string::npos) << label;
    program.send("re.89t\r");
    ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << label << program.output();
    program.send("k");
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status)) << label;
    EXPECT_EQ(WEXITSTATUS(status), 0) << label;
    EXPECT_EQ(afterLeaving(program.output()), completionLine(dir, "livre.TXT")) << label;
  }
}

// A window made too small, at the end of a run or while a name is typed:
// the user's own screen comes back with the rows the full screen held, as
// the transcript has them, and the run goes on as a plain transcript.
TEST(Resize, AWindowMadeTooSmallChangesToTheTranscript) {
  struct Case {
    std::vector<std::string> args;
    std::string typedBefore, typedAfter;
  };
  for (const Case& c : {Case{{"livre.89t"}, "", ""}, Case{{}, "liv", "re.89t\r"}}) {
    const std::string label = c.args.empty() ? "while typing" : "at the end";
    TempDir dir;
    copyExample(dir);
    PtyProcess program(kProgram, c.args, dir.path().string(), terminalEnvironment());
    if (c.args.empty()) {
      ASSERT_TRUE(waitForShown(program, "convertir :>")) << program.output();
      program.send(c.typedBefore);
      ASSERT_TRUE(waitForShown(program, ":> " + c.typedBefore)) << label << program.output();
    } else {
      ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << label << program.output();
    }
    program.resize(40, 30);
    ASSERT_TRUE(program.waitFor(kLeaveScreen)) << label << program.output();
    program.send(c.typedAfter);
    ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e! ")) << label << program.output();
    program.send("k");
    const int status = program.wait();
    ASSERT_TRUE(WIFEXITED(status)) << label;
    EXPECT_EQ(WEXITSTATUS(status), 0) << label;
    const std::string& screen = program.output();
    // The colour reset, then leaving, and no escape after it.
    ASSERT_EQ(screen.rfind(kLeaveScreen), screen.rfind("\x1b[0m") + 10) << label << screen;
    const std::string after = afterLeaving(screen);
    EXPECT_EQ(after.find('\x1b'), std::string::npos) << label << after;
    EXPECT_EQ(after, plainTranscript(c.args, c.typedBefore + c.typedAfter)) << label;
    EXPECT_TRUE(program.canonicalWithEcho()) << label;
  }
}

// A cause told on the full screen, then a window made too small: the cause
// follows the rows on standard error, once, as a transcript would have it,
// and nothing is kept again when the program leaves.
TEST(Resize, ACauseToldBeforeTheTranscriptFollowsTheRows) {
  TempDir dir;
  PtyProcess program(kProgram, {"none.89t"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor("N pour arr")) << program.output();
  program.resize(40, 30);
  ASSERT_TRUE(program.waitFor("file not found\r\n")) << program.output();
  program.send("n");
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string after = afterLeaving(program.output());
  EXPECT_TRUE(
      after.ends_with("Erreur. Soit le texte n'est pas valide, soit vous devez v\u00e9rifier votre saisie.\n"
                      "Voulez-vous continuer? N pour arr\u00eater!\n"
                      "vel2lis: NONE.89T: error: file not found\n"))
      << after;
  EXPECT_EQ(after.find("vel2lis:"), after.rfind("vel2lis:")) << after;
}

// A name the system holds as UTF-8 is shown as its characters, typed or
// told on the command line, on the full screen and the transcript; a byte
// of no valid character keeps its glyph. The files' names and the log's
// bytes are the name's own.
TEST(Names, Utf8NamesAreShownAsTheirCharacters) {
  struct Case {
    const char* label;
    std::vector<std::string> environment;
    std::string typedEcho;  // in the bytes, or on the window for the full screen
  };
  const Case cases[] = {
      {"full screen", terminalEnvironment(), ":> caf\u00e9.89t\n"},
      {"transcript", {"TERM=dumb", "PATH=/usr/bin:/bin"}, ":> caf\u00e9X\b \b.89t\r\n"},
  };
  const std::string name = "caf\xC3\xA9.89t";
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file(name));
    std::filesystem::copy_file(kExamples / "LIVRE.89T", dir.file("caf\xE9.89t"));
    PtyProcess program(kProgram, {}, dir.path().string(), c.environment);
    ASSERT_TRUE(waitForShown(program, "convertir :>")) << c.label << program.output();
    program.send("caf\xC3\xA9X\x7f.89t\r");
    ASSERT_TRUE(waitForShown(program, "Conversion termin\u00e9e!")) << c.label << program.output();
    const bool fullScreen = c.label == std::string("full screen");
    EXPECT_NE((fullScreen ? shown(program) : program.output()).find(c.typedEcho), std::string::npos)
        << c.label << program.output();
    EXPECT_NE(shown(program).find("Conversion de caf\u00e9..."), std::string::npos) << c.label;
    program.send("k");
    ASSERT_TRUE(WIFEXITED(program.wait())) << c.label;
    EXPECT_TRUE(std::filesystem::exists(dir.file("caf\xC3\xA9.TXT"))) << c.label;
    EXPECT_NE(testkit::readFile(dir.file("LOG.TXT"))
                  .find("Conversion de " + name +
                        " d\x82"
                        "but"),
              std::string::npos)
        << c.label;

    PtyProcess latin(kProgram, {"caf\xE9.89t"}, dir.path().string(), c.environment);
    ASSERT_TRUE(waitForShown(latin, "Conversion termin\u00e9e!")) << c.label << latin.output();
    EXPECT_NE(shown(latin).find("Conversion de CAF\u0398..."), std::string::npos) << c.label << latin.output();
    latin.send("k");
    ASSERT_TRUE(WIFEXITED(latin.wait())) << c.label;
    EXPECT_TRUE(std::filesystem::exists(dir.file("CAF\xE9.TXT"))) << c.label;
  }
}

// Keys from the terminal, the screen into a pipe: each typed byte reaches
// the pipe as it is typed, not only after Enter.
TEST(PlainTerminal, TypedNameIsEchoedAsTypedIntoAPipe) {
  TempDir dir;
  copyExample(dir);
  PtyProcess program("/bin/sh", {"-c", "\"$0\" | cat", kProgram}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(program.waitFor(":> ")) << program.output();
  program.send("livre");
  ASSERT_TRUE(program.waitFor(":> livre")) << program.output();
  program.send(".89t\r");
  ASSERT_TRUE(program.waitFor("Conversion termin\u00e9e!")) << program.output();
  program.send("k");
  const int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(program.output().find('\x1b'), std::string::npos);
  EXPECT_NE(program.output().find(":> livre.89t\r\n"), std::string::npos);
  EXPECT_TRUE(program.canonicalWithEcho());
  EXPECT_TRUE(std::filesystem::exists(dir.file("livre.TXT")));
}

}  // namespace
}  // namespace vel2lis

namespace vel2lis {
namespace {

// A notice shown thousands of times in the same colour sends that colour
// once, not once a notice; nor does a notice shown once an attempt (the
// hyperlink's) send its colour each time it is not shown again. The rows
// that scrolled away between two frames are never sent at all.
TEST(Terminal, AColourIsSentOnlyWhenItChanges) {
  TempDir dir;
  std::string document;
  for (int line = 0; line < 3000; ++line) document += "text #Z #Lsee#L\r\n";
  testkit::writeFile(dir.file("Z.89T"), document);
  testkit::PtyProcess program(kProgram, {"Z.89T"}, dir.path().string(), terminalEnvironment());
  ASSERT_TRUE(waitForShown(program, "Conversion termin\u00e9e!")) << program.output().substr(0, 400);
  const std::string window = shown(program);
  program.send("k");
  program.wait();
  const std::string& screen = program.output();
  EXPECT_GE(testkit::occurrences(window, "#Z"), 20u) << window;
  EXPECT_LT(testkit::occurrences(screen, "\x1b[38;"), 20u);
  EXPECT_LT(screen.size(), 3000u * 15) << "the 3000 notices' rows alone take 90,000 bytes";
}

}  // namespace
}  // namespace vel2lis
