// The batch program's parts, each on its own: the command line, the date
// sources, the names shown on a terminal, and the ordered report.
#include <gtest/gtest.h>

#include <algorithm>

#include "case_names.hpp"
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "batch/batch_clock.hpp"
#include "batch/batch_conversion.hpp"
#include "batch/options.hpp"
#include "batch/ordered_report.hpp"
#include "batch/progress_bar.hpp"
#include "batch/utf8_log.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using Action = ParsedCommandLine::Action;

// One row of the command line table. The name also becomes the end of the test's name, so it must
// be unique and hold only letters, digits and underscores. The arguments start after the program's
// own name.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  const char* error;  // the start of the error text, for usage errors
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter, so it has to
// stay in the namespace of CommandCase; without it the struct would be shown as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, ActionAndError) {
  const CommandCase& c = GetParam();
  const ParsedCommandLine parsed = parseCommandLine(c.args);
  EXPECT_EQ(parsed.action, c.action);
  // A null error leaves the text unchecked. rfind with position 0 can match only at the very
  // start, so the rest of the message may change without breaking a row.
  if (c.error != nullptr) {
    EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
  }
}

// Rows that differ in one thing mark the edges: February 29 is refused in 2026 and taken in 2028,
// and the two log options clash in either order. After "--" even "--help" is a file, so that row
// converts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLines,
    ::testing::Values(
        CommandCase{"files_only", {"a.89t", "b.89t"}, Action::convert, nullptr},
        CommandCase{"help_long", {"a.89t", "--help"}, Action::help, nullptr},
        CommandCase{"help_short", {"-h"}, Action::help, nullptr},
        CommandCase{"version", {"--version"}, Action::version, nullptr},
        CommandCase{"unknown", {"--frobnicate"}, Action::usageError, "unknown option --frobnicate"},
        CommandCase{"jobs_zero", {"-j", "0"}, Action::usageError, "-j wants"},
        CommandCase{"jobs_missing", {"-j"}, Action::usageError, "option -j needs a value"},
        CommandCase{"jobs_text", {"--jobs=four"}, Action::usageError, "-j wants"},
        CommandCase{"date_iso", {"--date", "2026-03-07"}, Action::usageError, "--date wants"},
        CommandCase{"date_month_13", {"--date", "13-01-2026"}, Action::usageError, "--date wants"},
        CommandCase{"date_feb_31", {"--date", "02-31-2026"}, Action::usageError, "--date wants a day that exists"},
        CommandCase{"date_feb_29_common", {"--date=02-29-2026"}, Action::usageError, "--date wants"},
        CommandCase{"date_feb_29_leap", {"--date=02-29-2028"}, Action::convert, nullptr},
        CommandCase{"empty_output_dir", {"-o", "", "a.89t"}, Action::usageError, "the output directory is empty"},
        CommandCase{"empty_log", {"--log=", "a.89t"}, Action::usageError, "the log file name is empty"},
        CommandCase{"empty_utf8_log", {"--log-utf8", ""}, Action::usageError, "the log file name is empty (--log-utf8"},
        CommandCase{"utf8_log_missing", {"--log-utf8"}, Action::usageError, "option --log-utf8 needs a value"},
        CommandCase{"both_logs", {"--log", "a", "--log-utf8=b"}, Action::usageError, "--log and --log-utf8 name"},
        CommandCase{
            "both_logs_other_way", {"--log-utf8", "a", "--log", "b"}, Action::usageError, "--log and --log-utf8"},
        CommandCase{"stdin_twice", {"-", "-"}, Action::usageError, "standard input (-) can be converted only once"},
        CommandCase{"dash_dash_then_options_are_files", {"--", "--help"}, Action::convert, nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommandLine, ValuesInEveryForm) {
  // One line mixes the forms a value may take: joined to a short option (-oout, -j3), after an
  // equals sign, or as the next argument. -qv sets two flags at once.
  const ParsedCommandLine parsed =
      parseCommandLine({"-oout", "--log=all.log", "--name", "BOOK.89T", "-j3", "-qv", "--keep-partial", "x.89t"});
  ASSERT_EQ(parsed.action, Action::convert) << parsed.error;
  EXPECT_EQ(parsed.options.outputDir, "out");
  EXPECT_EQ(parsed.options.logFile, "all.log");
  EXPECT_EQ(parsed.options.stdinName, "BOOK.89T");
  EXPECT_EQ(parsed.options.jobs, 3u);
  EXPECT_TRUE(parsed.options.quiet && parsed.options.verbose && parsed.options.keepPartial);
  EXPECT_EQ(parsed.options.files, std::vector<std::string>{"x.89t"});
  // With no arguments at all the list of files is "-", standard input.
  EXPECT_EQ(parseCommandLine({}).options.files, std::vector<std::string>{"-"});
  EXPECT_FALSE(parsed.options.logInUtf8);
  // Both forms of --log-utf8 fill the same logFile as --log does; only logInUtf8 tells the two
  // kinds of log apart.
  for (const auto& args : {std::vector<std::string>{"--log-utf8", "u.log"}, {"--log-utf8=u.log"}}) {
    const ParsedCommandLine utf8 = parseCommandLine(args);
    ASSERT_EQ(utf8.action, Action::convert) << utf8.error;
    EXPECT_EQ(utf8.options.logFile, "u.log");
    EXPECT_TRUE(utf8.options.logInUtf8);
  }
}

// The log in UTF-8: high bytes as their glyphs but for valid UTF-8 (a
// name's characters), CR LF as LF, every other byte (a lone CR, a tab) as it
// is, whichever way the log is cut into pieces.
TEST(Utf8Log, GlyphsAndLineEndsAcrossPieces) {
  // The literal is split after \x82 because the b that follows is a hexadecimal digit and would be
  // read as part of the escape.
  const std::string log =
      "d\x82"
      "but\r\n\tA\rB caf\xC3\xA9 \xE2\x82\xAC \xC3(\r\n\xFE\xE2\x82\r";
  // The C3 before "(" starts no valid sequence and becomes the glyph U+251C. Near the end, E2 82
  // is cut short by the CR, so each of its bytes becomes a glyph of its own, U+0393 and U+00E9,
  // while the complete E2 82 AC stays the euro sign.
  const std::string expected = "d\u00e9but\n\tA\rB caf\u00e9 \u20ac \u251c(\n\u25a0\u0393\u00e9\r";
  // Two cuts give three pieces, some of them empty. The cuts fall at every place, so also inside a
  // UTF-8 sequence and between a CR and its LF, where the converter has to carry bytes over to the
  // next piece.
  for (std::size_t cut = 0; cut <= log.size(); ++cut) {
    for (std::size_t second = cut; second <= log.size(); ++second) {
      Utf8LogText text;
      std::string out = text.converted(std::string_view(log).substr(0, cut));
      out += text.converted(std::string_view(log).substr(cut, second - cut));
      out += text.converted(std::string_view(log).substr(second));
      // The log ends on a CR, which could still be the first half of a CR LF, so only finish() can
      // settle it. A second finish() must then give nothing.
      out += text.finish();
      ASSERT_EQ(out, expected) << cut << " " << second;
      EXPECT_EQ(text.finish(), "");
    }
  }
}

TEST(Epoch, WholeSecondsFrom1970To9999) {
  // 20,454 days of 86,400 seconds after the start of 1970, which is midnight on January 1, 2026.
  const auto start = parseEpoch("1767225600");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->year, 2026);
  EXPECT_EQ(start->month, 1);
  EXPECT_EQ(start->hour, 0);
  // The last second of the year 9999. One more is refused below, as are a sign, a fraction, a
  // leading space and a number too large for 64 bits.
  const auto last = parseEpoch("253402300799");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->year, 9999);
  EXPECT_EQ(last->second, 59);
  for (const char* bad : {"", "-1", "1.5", "yesterday", "253402300800", "99999999999999999999", " 1"}) {
    EXPECT_FALSE(parseEpoch(bad)) << bad;
  }
}

TEST(BatchClock, DateReplacesTheDayOnly) {
  // The seconds stand for midnight on January 1; the given date moves the day to March 7, and the
  // hour still comes from the seconds.
  BatchClock clock(parseEpoch("1767225600"), CalendarDate{2026, 3, 7});
  const LocalTime now = clock.now();
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.month, 3);
  EXPECT_EQ(now.day, 7);
  EXPECT_EQ(now.hour, 0);
}

TEST(VisibleName, ControlBytesBecomeEscapes) {
  // C2 9B is the control character U+009B in UTF-8, so both its bytes are escaped; C2 A0, the
  // no-break space, lies just past the control range and stays. A C2 with nothing after it stays
  // as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain.89t", "plain.89t"},       {"caf\xC3\xA9.89t", "caf\xC3\xA9.89t"},
      {"a\x1b[31mb", "a\\x1b[31mb"},    {"line\nbreak", "line\\x0abreak"},
      {"del\x7f", "del\\x7f"},          {"csi\xC2\x9B", "csi\\xc2\\x9b"},
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"}, {"cut\xC2", "cut\xC2"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(visibleName(name), shown) << shown;
}

// Collects what reaches the destinations, from any thread.
struct Collected {
  // Guards both strings while callbacks run. The tests read them without it, so they may do so
  // only when no other thread is still writing.
  std::mutex mutex;
  std::string messages;
  std::string log;
  // The callbacks hold this object's address, so it must stay in place and outlive the report that
  // gets them; the tests declare it before the report for that reason.
  ReportDestinations destinations() {
    return ReportDestinations{[this](std::string_view text) {
                                std::lock_guard lock(mutex);
                                messages += text;
                              },
                              [this](std::string_view text) {
                                std::lock_guard lock(mutex);
                                log += text;
                              }};
  }
};

TEST(OrderedReport, DocumentsFinishingInAnyOrderAreDeliveredInTheirOrder) {
  Collected out;
  OrderedReport report(3, out.destinations());
  report.document(2).message("c1\n");
  report.document(1).message("b1\n");
  report.document(0).message("a1\n");
  EXPECT_EQ(out.messages, "a1\n");  // the first document writes straight through
  // Document 2 is done, but 0 and 1 are still open, so its text stays held. Log records wait in
  // the same way as messages.
  report.finished(2);
  report.document(1).logRecords("B");
  EXPECT_EQ(out.messages, "a1\n");
  // Finishing document 0 makes 1 the earliest open one: what it held is delivered at once, though
  // it has not finished. Document 2 goes on waiting behind it.
  report.finished(0);
  EXPECT_EQ(out.messages, "a1\nb1\n");
  EXPECT_EQ(out.log, "B");
  report.document(1).message("b2\n");  // now the earliest unfinished: straight through
  EXPECT_EQ(out.messages, "a1\nb1\nb2\n");
  // Document 2 finished long before, so its held text follows as soon as 1 is done, with no
  // further call for it.
  report.finished(1);
  EXPECT_EQ(out.messages, "a1\nb1\nb2\nc1\n");
}

// The nameless files this process holds open in directory. Windows has no
// file without a name: there it is one that goes when it is closed, and the
// directory shows it while it is open.
std::size_t namelessFilesIn(const std::filesystem::path& directory) {
  std::size_t count = 0;
#ifdef _WIN32
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with("vel2lis-batch-held-")) ++count;
  }
#else
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a link that cannot be read gives an empty path, which counts for
    // nothing, instead of an exception.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    // Linux adds " (deleted)" to the link of an open file whose name is gone, so a file that still
    // has its name is not counted. The start is compared as text, so the directory must be given
    // as the system shows it, with no symbolic link in it.
    if (target.rfind(directory.string() + "/vel2lis-batch-held-", 0) == 0 && target.ends_with(" (deleted)")) ++count;
  }
#endif
  return count;
}

// Holds 20,000 lines for a document behind one that has not finished, and
// gives back what reached the destination.
std::string heldBehindAnother(std::string& expected, std::size_t* namelessWhileHeld = nullptr,
                              const std::filesystem::path& directory = {}) {
  Collected out;
  OrderedReport report(2, out.destinations());
  // The lines come to 308,890 bytes: 11 for the fixed part of each, and 88,890 digits in all.
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "held line " + std::to_string(i) + "\n";
    report.document(1).message(line);
    expected += line;
  }
  // Has to be counted before document 0 finishes, while the bytes are still held.
  if (namelessWhileHeld != nullptr) *namelessWhileHeld = namelessFilesIn(directory);
  // The later document finishes first and must deliver nothing; finishing document 0 then lets all
  // of its lines out.
  report.finished(1);
  EXPECT_EQ(out.messages, "");
  report.finished(0);
  EXPECT_FALSE(report.lostAny());
  return out.messages;
}

// The directory the system gives for temporary files, while it lives.
class TemporaryDirectoryIs {
 public:
#ifdef _WIN32
  explicit TemporaryDirectoryIs(const std::string& directory) : previous_(std::getenv("TMP")) {
    ::_putenv_s("TMP", directory.c_str());
  }
  ~TemporaryDirectoryIs() { ::_putenv_s("TMP", previous_.c_str()); }

 private:
  std::string previous_;
#else
  // The environment belongs to the whole process, so this object has to exist before the report
  // looks for a place for its file. The last argument replaces a value already set.
  explicit TemporaryDirectoryIs(const std::string& directory) { ::setenv("TMPDIR", directory.c_str(), 1); }
  ~TemporaryDirectoryIs() { ::unsetenv("TMPDIR"); }
#endif
};

TEST(OrderedReport, HeldBytesBeyondTheBoundGoToANamelessFileAndComeBackWhole) {
  testkit::TempDir dir;
  const TemporaryDirectoryIs tmp(dir.path().string());
  std::string expected;
  std::size_t nameless = 0;
  // The call itself fills expected. The macro takes both values by reference and compares them
  // after the call, so the filled string is what it sees.
  EXPECT_EQ(heldBehindAnother(expected, &nameless, dir.path()), expected);
  EXPECT_EQ(nameless, 1u);
  // Checked once the report inside the helper is gone, so a file that goes only when it is closed
  // has gone too.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing with a name is left";
  EXPECT_EQ(namelessFilesIn(dir.path()), 0u);
}

TEST(OrderedReport, WithNoRoomForAFileTheBytesStayInMemoryAndNoneIsLost) {
  testkit::TempDir dir;
  {
    // This directory is not made, so no file can be created in it and the held bytes have nowhere
    // to go but memory.
    const TemporaryDirectoryIs missing((dir.path() / "missing").string());
    std::string expected;
    EXPECT_EQ(heldBehindAnother(expected), expected);
  }
}

// A file that takes the first bound's worth and then no more: the write that
// fails is undone and the rest stays in memory.
TEST(OrderedReport, WhenTheFileStopsGrowingTheRestStaysInMemoryAndNoneIsLost) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: the limit on a file's size (RLIMIT_FSIZE) has no Windows counterpart";
#else
  testkit::TempDir dir;
  const TemporaryDirectoryIs tmp(dir.path().string());
  // Only the soft limit is lowered; the hard one stays as it was, so the process may raise the
  // soft limit again afterwards.
  struct rlimit previous {};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  struct rlimit small = previous;
  // 102,400 bytes, about a third of the 308,890 that are held, so the file fills up part of the
  // way through.
  small.rlim_cur = 100 * 1024;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error that the report can handle.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string expected;
  // The limit holds for every file the process writes, so the result is kept here and compared
  // only after the limit and the handler are put back.
  const std::string delivered = heldBehindAnother(expected);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(delivered, expected);
#endif
}

TEST(OrderedReport, ThreadsWritingAtOnceKeepEachDocumentWholeAndInOrder) {
  Collected out;
  constexpr std::size_t kDocuments = 8;
  OrderedReport report(kDocuments, out.destinations());
  std::vector<std::thread> threads;
  for (std::size_t d = 0; d < kDocuments; ++d) {
    // The number is captured by value because the loop goes on changing its own. The report is
    // captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&report, d] {
      for (int i = 0; i < 500; ++i) report.document(d).message(std::to_string(d) + ":" + std::to_string(i) + "\n");
      report.finished(d);
    });
  }
  // After the joins no callback can be running, so the messages are read without the mutex.
  for (std::thread& thread : threads) thread.join();
  std::string expected;
  // 4,000 lines, document by document, whatever order the threads ran in.
  for (std::size_t d = 0; d < kDocuments; ++d) {
    for (int i = 0; i < 500; ++i) expected += std::to_string(d) + ":" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(out.messages, expected);
}

// One big document of 300 MB, 120 MB read in 2 s: the share of the bytes,
// the rate and the time left, the bar and then the documents giving way
// first as the terminal narrows.
TEST(ProgressBar, FitsTheTerminalWithAColumnToSpare) {
  // Documents done and in all, bytes read and in all, then seconds. 120 MB in 2 s is 60 MB/s, and
  // the 180 MB left take 3 s.
  const MessageTerminal::Standing standing{0, 1, 120'000'000, 300'000'000, 2.0};
  // The text after the bar takes 45 columns. At 120 the bar has its full 30 cells, 12 of them
  // filled; at 80 it shrinks to 17, which makes a line of 79, with 6 filled as 6.8 is cut down. At
  // 3 even "40%" would leave no column free, so nothing is shown.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {120, "vel2lis-batch [############..................] 40% 0/1 files, 120/300 MB, 60 MB/s, 0:03 left"},
      {80, "vel2lis-batch [######...........] 40% 0/1 files, 120/300 MB, 60 MB/s, 0:03 left"},
      {65, "40% 0/1 files, 120/300 MB, 60 MB/s, 0:03 left"},
      {40, "40% 120/300 MB, 60 MB/s, 0:03 left"},
      {30, "40% 120/300 MB"},
      {12, "40%"},
      {3, ""},
  };
  for (const auto& [width, text] : cases) {
    const std::string bar = MessageTerminal::barText(standing, width);
    EXPECT_EQ(bar, text) << width;
    EXPECT_LT(bar.size(), width) << width;
  }
}

TEST(ProgressBar, ShareRateAndTimeLeftInEachCase) {
  struct Case {
    const char* name;
    MessageTerminal::Standing standing;
    std::string text;
  };
  // 2.5 of 4 MB is 62.5 %, cut to 62, and the 0.6 s left shows as 0:01. With no total size the
  // share is that of the documents, 1 of 4. With all bytes read it stays at 99 until the last
  // document is done. 7,200 MB at 1 MB/s is two hours, and with nothing read there is neither rate
  // nor time left.
  const Case cases[] = {
      {"small inputs count in kB",
       {1, 3, 2'500'000, 4'000'000, 1.0},
       "62% 1/3 files, 2500/4000 kB, 2500 kB/s, 0:01 left"},
      {"no size known: documents and bytes read", {1, 4, 30'000'000, 0, 3.0}, "25% 1/4 files, 30 MB read, 10 MB/s"},
      {"all bytes read, one document not done",
       {1, 2, 9'000'000, 9'000'000, 1.0},
       "99% 1/2 files, 9000/9000 kB, 9000 kB/s"},
      {"done", {2, 2, 9'000'000, 9'000'000, 1.0}, "100% 2/2 files, 9000/9000 kB, 9000 kB/s"},
      {"hours left", {0, 1, 1'000'000, 7'201'000'000, 1.0}, "0% 0/1 files, 1/7201 MB, 1000 kB/s, 2:00:00 left"},
      {"nothing read yet", {0, 1, 0, 50'000'000, 0.6}, "0% 0/1 files, 0/50 MB"},
  };
  for (const Case& c : cases) {
    const std::string wide = MessageTerminal::barText(c.standing, 200);
    // Stops here if there is no bar, since the position is used in the next line to cut out the
    // text behind it.
    ASSERT_NE(wide.find("] "), std::string::npos) << c.name;
    EXPECT_EQ(wide.substr(wide.find("] ") + 2), c.text) << c.name;
    const auto filled = static_cast<std::size_t>(std::count(wide.begin(), wide.end(), '#'));
    // stoul reads up to the percent sign, and the division drops the remainder: 62 % fills 18 of
    // the 30 cells, and 99 % fills 29, so only a finished run shows a full bar.
    EXPECT_EQ(filled, std::stoul(c.text) * 30 / 100) << c.name;
  }
}

}  // namespace
}  // namespace vel2lis
