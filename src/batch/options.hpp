// The batch program's command line, read without side effects: the result
// says what to do, or what is wrong with the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vel2lis {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct BatchOptions {
  std::vector<std::string> files;  // "-" is standard input
  std::optional<std::string> outputDir;
  std::optional<std::string> outputFile;  // -O: the output of the one input
  std::optional<CalendarDate> date;
  std::optional<std::string> logFile;
  bool logInUtf8 = false;  // --log-utf8: UTF-8 with LF line ends
  std::string stdinName = "-";
  bool keepPartial = false;
  bool list = false;  // --list: show what each file holds, convert nothing
  bool lineFeeds = false;  // --lf: bare texts' lines end at LF alone too
  bool recursive = false;  // -r: a folder's documents, its subfolders' too
  bool noProgress = false;  // --no-progress: never a bar
  bool quiet = false;
  bool verbose = false;
  unsigned jobs = 0;  // 0: one per processor
};

struct ParsedCommandLine {
  enum class Action { convert, help, version, usageError };
  Action action = Action::convert;
  BatchOptions options;
  std::string error;  // for usageError: what is wrong, in a sentence
};

// args are the arguments after the program's name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// "MM-DD-YYYY" naming a day that exists.
std::optional<CalendarDate> parseDate(const std::string& text);

}  // namespace vel2lis
