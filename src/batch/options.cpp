/*
 * Turns the arguments into one ParsedCommandLine in a single pass from left to right. Each
 * argument is a file or goes to takeOption, which hands what it does not know to takeValueOption.
 * They all write into result_ and share index_, which valueOf moves on when a value is an argument
 * of its own. Help, version or an error ends the pass at once; the checks that need the whole
 * command line run after it.
 */
#include "batch/options.hpp"

#include <cstdlib>

namespace vel2lis {

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; parseDate tests it before calling.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The caller has made sure that the characters are there and are digits.
int digitsValue(const std::string& text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Reads the options one at a time; the first error ends the reading.
class OptionReader {
 public:
  explicit OptionReader(const std::vector<std::string>& args) : args_(args) {}

  ParsedCommandLine read();

 private:
  using Action = ParsedCommandLine::Action;

  // The result is false every time, so that a caller can record the error and return in one
  // statement. A second call replaces the first message.
  bool fail(std::string message) {
    result_.action = Action::usageError;
    result_.error = std::move(message);
    return false;
  }
  bool takeOption(const std::string& arg);
  bool takeValueOption(const std::string& arg);
  // The value of an option: "--name=value", "-jN", or the next argument.
  std::optional<std::string> valueOf(const std::string& arg, const std::string& longName);
  bool setJobs(const std::string& count);
  // -O names one file: it goes with one input and no output folder.
  void checkOutputFile();

  const std::vector<std::string>& args_;
  std::size_t index_ = 0;
  ParsedCommandLine result_;
};

ParsedCommandLine OptionReader::read() {
  BatchOptions& options = result_.options;
  bool onlyFiles = false;
  for (index_ = 0; index_ < args_.size(); ++index_) {
    const std::string& arg = args_[index_];
    // An empty argument is caught before arg[0] is looked at, and counts as a file name. After
    // "--" even "--help" is a file.
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (!takeOption(arg)) {
      return result_;
    }
    // So "--help --bogus" asks for help, while "--bogus --help" is an error.
    if (result_.action != Action::convert) return result_;
  }
  // Done before the checks below, so that "-O out" alone counts as having one input.
  if (options.files.empty()) options.files.push_back("-");
  int standardInputs = 0;
  for (const std::string& file : options.files) standardInputs += file == "-" ? 1 : 0;
  if (standardInputs > 1) fail("standard input (-) can be converted only once");
  if (options.outputFile) checkOutputFile();
  return result_;
}

bool OptionReader::takeOption(const std::string& arg) {
  BatchOptions& options = result_.options;
  if (arg == "--help" || arg == "-h") {
    result_.action = Action::help;
  } else if (arg == "--version") {
    result_.action = Action::version;
  } else if (arg == "--quiet") {
    options.quiet = true;
  } else if (arg == "--verbose") {
    options.verbose = true;
  } else if (arg == "--recursive") {
    options.recursive = true;
  } else if (arg.find_first_not_of("qvr", 1) == std::string::npos) {  // -q, -v, -r, -qv, -rv, ...
    // Flags set by earlier arguments are kept: "-q -v" sets both. Another letter, as in "-qx",
    // sends the whole argument on to takeValueOption instead.
    options.quiet = options.quiet || arg.find('q') != std::string::npos;
    options.verbose = options.verbose || arg.find('v') != std::string::npos;
    options.recursive = options.recursive || arg.find('r') != std::string::npos;
  } else if (arg == "--no-progress") {
    options.noProgress = true;
  } else if (arg == "--keep-partial") {
    options.keepPartial = true;
  } else if (arg == "--list") {
    options.list = true;
  } else if (arg == "--lf") {
    options.lineFeeds = true;
  } else {
    return takeValueOption(arg);
  }
  return true;
}

bool OptionReader::takeValueOption(const std::string& arg) {
  BatchOptions& options = result_.options;
  // A short name matches as a prefix, since its value may follow directly (-oDIR). A long name
  // must be whole or followed by "=", which keeps "--output-dir" from matching "--output".
  auto is = [&](const char* shortName, const std::string& longName) {
    return (shortName != nullptr && arg.rfind(shortName, 0) == 0) || arg == longName ||
           arg.rfind(longName + "=", 0) == 0;
  };
  std::optional<std::string> value;
  if (is("-o", "--output-dir")) {
    if (!(value = valueOf(arg, "--output-dir"))) return false;
    if (value->empty()) return fail("the output directory is empty (-o '')");
    options.outputDir = *value;
  } else if (is("-O", "--output")) {
    if (!(value = valueOf(arg, "--output"))) return false;
    if (value->empty()) return fail("the output file name is empty (-O '')");
    options.outputFile = *value;
  } else if (is(nullptr, "--date")) {
    if (!(value = valueOf(arg, "--date"))) return false;
    options.date = parseDate(*value);
    if (!options.date) return fail("--date wants a day that exists as MM-DD-YYYY, not '" + *value + "'");
  } else if (is(nullptr, "--log") || is(nullptr, "--log-utf8")) {
    const std::string option = arg.starts_with("--log-utf8") ? "--log-utf8" : "--log";
    if (!(value = valueOf(arg, option))) return false;
    if (value->empty()) return fail("the log file name is empty (" + option + " '')");
    // The same option may come twice, and the later name wins. "--log a --log-utf8 b" fails, as
    // logInUtf8 is still false from the first.
    if (options.logFile && options.logInUtf8 != (option == "--log-utf8")) {
      return fail("--log and --log-utf8 name the one log: give one of them");
    }
    options.logFile = *value;
    options.logInUtf8 = option == "--log-utf8";
  } else if (is(nullptr, "--name")) {
    if (!(value = valueOf(arg, "--name"))) return false;
    options.stdinName = *value;
  } else if (is("-j", "--jobs")) {
    if (!(value = valueOf(arg, "--jobs"))) return false;
    return setJobs(*value);
  } else {
    return fail("unknown option " + arg);
  }
  return true;
}

std::optional<std::string> OptionReader::valueOf(const std::string& arg, const std::string& longName) {
  const std::string prefix = longName + "=";
  // "--date=" gives an empty value, not nullopt: nullopt means that fail has already recorded the
  // error.
  if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  if (arg.size() > 2 && arg[1] != '-') return arg.substr(2);  // -jN, -oDIR
  if (index_ + 1 >= args_.size()) {
    fail("option " + arg + " needs a value");
    return std::nullopt;
  }
  // Moving index_ keeps read from taking the value as a file or an option. Whatever comes next is
  // the value, so "-o -q" names a directory "-q".
  return args_[++index_];
}

bool OptionReader::setJobs(const std::string& count) {
  char* end = nullptr;
  const long jobs = std::strtol(count.c_str(), &end, 10);
  // A number too large for strtol comes back as the largest long and so falls outside the range;
  // "4x" is refused because reading stops at the x.
  if (count.empty() || *end != '\0' || jobs < 1 || jobs > 1024) return fail("-j wants a number from 1 to 1024");
  result_.options.jobs = static_cast<unsigned>(jobs);
  return true;
}

void OptionReader::checkOutputFile() {
  const BatchOptions& options = result_.options;
  if (options.outputDir) {
    fail("-O names the output file and -o the output folder: give one of them");
  } else if (options.files.size() != 1 || options.recursive) {
    // A recursive run is refused even with one name, which may stand for a folder of many
    // documents.
    fail("-O names the output of one document: give one FILE, or -o DIR for several");
  } else if (*options.outputFile == "-") {
    fail("-O - is not standard output: leave -O out to write standard input's document there");
  }
}

}  // namespace

std::optional<CalendarDate> parseDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const CalendarDate date{digitsValue(text, 6, 4), digitsValue(text, 0, 2), digitsValue(text, 3, 2)};
  // The month is tested first, as daysInMonth needs it in range. "02-29-2023" fails here (28
  // days), "02-29-2024" passes.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month)) {
    return std::nullopt;
  }
  return date;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) { return OptionReader(args).read(); }

}  // namespace vel2lis
