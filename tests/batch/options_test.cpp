// The batch program's command line: what each form of it asks for, and
// the values of its options however they are written.
#include <gtest/gtest.h>

#include "batch/options.hpp"
#include "case_names.hpp"

namespace vel2lis {
namespace {

using Action = ParsedCommandLine::Action;

// One command line and what parsing it must give. The arguments start after the program's name,
// and a row needs no existing file, since only the parsed result is looked at.
struct CommandCase {
  // Also becomes the last part of the test's name, so it must be unique among the rows and made of
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  Action action;
  // Null where no error text is to be compared. A row gives only as much of the text as tells its
  // error from others, so the rest of the wording can change freely.
  const char* error;  // the start of the error text, for usage errors
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, ActionAndError) {
  const CommandCase& c = GetParam();
  const ParsedCommandLine parsed = parseCommandLine(c.args);
  EXPECT_EQ(parsed.action, c.action);
  if (c.error != nullptr) {
    // rfind from position 0 can match only at the very start, so this is a prefix test. "-j wants"
    // passes when the error begins with it and fails when it stands further on.
    EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
  }
}

// Dates are month-day-year: 13-01-2026 fails for its month and 02-31-2026 for its day, while 02-29
// passes in 2028, a leap year, and fails in 2026. Rows with no FILE, such as the leap day, still
// ask for a conversion, of standard input. The last argument names each test after its row.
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
        CommandCase{"dash_dash_then_options_are_files", {"--", "--help"}, Action::convert, nullptr},
        CommandCase{"output_file_of_one", {"-O", "out.TXT", "a.txt"}, Action::convert, nullptr},
        CommandCase{"output_file_of_stdin", {"--output=out.TXT"}, Action::convert, nullptr},
        CommandCase{"output_file_empty", {"-O", "", "a.89t"}, Action::usageError, "the output file name is empty"},
        CommandCase{"output_file_missing", {"a.89t", "--output"}, Action::usageError, "option --output needs"},
        CommandCase{"output_file_of_two",
                    {"-Oout.TXT", "a.89t", "b.89t"},
                    Action::usageError,
                    "-O names the output of one document: give one FILE, or -o DIR"},
        CommandCase{"output_file_recursive",
                    {"-r", "-O", "o.TXT", "books"},
                    Action::usageError,
                    "-O names the output of one document"},
        CommandCase{"output_file_and_folder",
                    {"-O", "o.TXT", "-o", "out", "a.89t"},
                    Action::usageError,
                    "-O names the output file and -o the output folder: give one of them"},
        CommandCase{"output_file_dash", {"-O", "-", "a.89t"}, Action::usageError, "-O - is not standard output"},
        CommandCase{"output_dir_is_not_output", {"--output-dir", "out", "a.89t", "b.89t"}, Action::convert, nullptr},
        CommandCase{"recursive_in_a_group_of_flags", {"-qrv", "books"}, Action::convert, nullptr},
        CommandCase{"unknown_short_flag_beside", {"-rx", "books"}, Action::usageError, "unknown option -rx"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommandLine, ValuesInEveryForm) {
  // Each way of giving a value appears once: joined to a short option (-oout, -j3), after an
  // equals sign (--log=all.log) and as the next argument (--name BOOK.89T). -qv sets two flags in
  // one argument.
  const ParsedCommandLine parsed =
      parseCommandLine({"-oout", "--log=all.log", "--name", "BOOK.89T", "-j3", "-qv", "--keep-partial", "x.89t"});
  // Stops here on a usage error and shows its text, as the options checked below mean something
  // only for a command line that was accepted.
  ASSERT_EQ(parsed.action, Action::convert) << parsed.error;
  EXPECT_EQ(parsed.options.outputDir, "out");
  EXPECT_EQ(parsed.options.logFile, "all.log");
  EXPECT_EQ(parsed.options.stdinName, "BOOK.89T");
  EXPECT_EQ(parsed.options.jobs, 3u);
  EXPECT_TRUE(parsed.options.quiet && parsed.options.verbose && parsed.options.keepPartial);
  // BOOK.89T must not turn up here: it was taken as the value of --name, which leaves one file.
  EXPECT_EQ(parsed.options.files, std::vector<std::string>{"x.89t"});
  // An empty command line converts standard input, written as the file "-".
  EXPECT_EQ(parseCommandLine({}).options.files, std::vector<std::string>{"-"});
  EXPECT_FALSE(parsed.options.logInUtf8);
  // outputFile is tested as a condition, false as long as no -O or --output was given. -oout sets
  // the folder alone.
  EXPECT_FALSE(parsed.options.recursive || parsed.options.noProgress || parsed.options.outputFile);
  const ParsedCommandLine flags = parseCommandLine({"-rq", "--no-progress", "books"});
  ASSERT_EQ(flags.action, Action::convert) << flags.error;
  EXPECT_TRUE(flags.options.recursive && flags.options.quiet && flags.options.noProgress);
  EXPECT_FALSE(flags.options.verbose);
  EXPECT_FALSE(flags.options.outputFile);
  const ParsedCommandLine named = parseCommandLine({"--output", "o.TXT", "x.txt"});
  ASSERT_EQ(named.action, Action::convert) << named.error;
  EXPECT_EQ(named.options.outputFile, "o.TXT");
  EXPECT_FALSE(named.options.recursive);
  // The refusal of -r with -O holds for the long spelling and for a joined value too.
  EXPECT_EQ(parseCommandLine({"--recursive", "-Oo.TXT", "x"}).action, Action::usageError);
  EXPECT_EQ(parseCommandLine({"--output=o.TXT", "x"}).options.outputFile, "o.TXT");
  // The first element names its type because the loop's element type is deduced from it. The
  // second, a bare braced list, is then converted to the same vector, here with one argument.
  for (const auto& args : {std::vector<std::string>{"--log-utf8", "u.log"}, {"--log-utf8=u.log"}}) {
    const ParsedCommandLine utf8 = parseCommandLine(args);
    ASSERT_EQ(utf8.action, Action::convert) << utf8.error;
    // Both log options fill the one logFile, and logInUtf8 tells which was given: it is false
    // after --log=all.log above.
    EXPECT_EQ(utf8.options.logFile, "u.log");
    EXPECT_TRUE(utf8.options.logInUtf8);
  }
}

// The log in UTF-8: high bytes as their glyphs but for valid UTF-8 (a
// name's characters), CR LF as LF, every other byte (a lone CR, a tab) as it
// is, whichever way the log is cut into pieces.

}  // namespace
}  // namespace vel2lis
