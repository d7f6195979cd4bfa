// vel2lis-batch: converts documents for scripts and builds, without screen
// or keyboard. See man/vel2lis-batch.1.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/batch_conversion.hpp"
#include "driver/text_forms.hpp"
#include "platform/failure.hpp"
#include "platform/posix_files.hpp"
#include "platform/signals.hpp"
#include "platform/stream_io.hpp"
#include "platform/system_clock.hpp"

namespace vel2lis {
namespace {

// Also the exit status for a malformed SOURCE_DATE_EPOCH and for a log file that cannot be opened.
constexpr int kUsageError = 2;
constexpr const char* kVersion = "vel2lis-batch 1.2.0\n";
constexpr const char* kUsage =
    "usage: vel2lis-batch [OPTION]... [FILE]...\n"
    "Converts Vellumix documents (TI-89 / TI-92 Plus text files or bare text) into\n"
    "Lisorama markup. Each FILE becomes its name less the last four characters,\n"
    "then .TXT, beside it. With no FILE, or with -, standard input is converted to\n"
    "standard output.\n"
    "\n"
    "  -o, --output-dir DIR  write the outputs into DIR\n"
    "      --date MM-DD-YYYY the date written in the title line\n"
    "      --log FILE        also write the conversion log of every document to FILE\n"
    "      --name NAME       the name standard input has in the title line and messages\n"
    "      --keep-partial    keep what was converted of a document that failed\n"
    "  -j, --jobs N          convert N documents at a time (default: one per core)\n"
    "  -q, --quiet           do not report dropped and unrecognised codes\n"
    "  -v, --verbose         report the size in and out of every document\n"
    "      --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "SOURCE_DATE_EPOCH, when set, fixes the date and time (in UTC).\n"
    "Exit status: 0 all converted, 1 some document failed, 2 usage error.\n";

// What the command line asks for. When parseOptions returns, files holds at least one entry and
// jobs is at least 1; until then a jobs of 0 means that no number was given.
struct Options {
  std::vector<std::string> files;
  std::optional<std::string> outputDir;
  std::optional<std::string> date;
  std::optional<std::string> logFile;
  std::string stdinName = "-";
  bool keepPartial = false;
  bool quiet = false;
  bool verbose = false;
  unsigned jobs = 0;
};

// std::exit does not unwind the stack, so this belongs to the time before the worker threads
// start, where its callers now stand.
[[noreturn]] void usageError(const std::string& message) {
  std::string text = "vel2lis-batch: " + message + "\nTry 'vel2lis-batch --help'.\n";
  writeFully(STDERR_FILENO, text);
  std::exit(kUsageError);
}

// The separators and digits are checked first, so that stoi below gets two digits and cannot
// throw. BatchClock relies on the same fixed positions when it cuts the date apart.
bool isDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = std::stoi(text.substr(0, 2)), day = std::stoi(text.substr(3, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool onlyFiles = false;
  // Takes an option's value from any of three forms: "--jobs=4" and "-j4" carry it themselves,
  // while "-j 4" takes the next argument and advances the caller's i, so that the loop does not
  // read the value as a file.
  auto value = [&](int& i, const std::string& arg, const std::string& longName) -> std::string {
    const std::string prefix = longName + "=";
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
    if (arg.size() > 2 && arg[1] != '-') return arg.substr(2);  // -jN, -oDIR
    if (i + 1 >= argc) usageError("option " + arg + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The short name matches as a prefix, which lets "-j4" through to value; a long name must
    // match whole or be followed by "=".
    auto is = [&](const char* shortName, const char* longName) {
      return (shortName != nullptr && arg.rfind(shortName, 0) == 0) || arg == longName ||
             arg.rfind(std::string(longName) + "=", 0) == 0;
    };
    // Tested first, so that after "--" even "-q" is a file. A lone "-" is standard input, and an
    // empty argument is kept as a file name for refusal to turn down as too short.
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--help") {
      writeFully(STDOUT_FILENO, kUsage);
      std::exit(0);
    } else if (arg == "--version") {
      writeFully(STDOUT_FILENO, kVersion);
      std::exit(0);
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg.find_first_not_of("qv", 1) == std::string::npos) {  // -q, -v, -qv, -vq
      options.quiet = options.quiet || arg.find('q') != std::string::npos;
      options.verbose = options.verbose || arg.find('v') != std::string::npos;
    } else if (arg == "--keep-partial") {
      options.keepPartial = true;
    } else if (is("-o", "--output-dir")) {
      options.outputDir = value(i, arg, "--output-dir");
    } else if (is(nullptr, "--date")) {
      options.date = value(i, arg, "--date");
      if (!isDate(*options.date)) usageError("--date wants MM-DD-YYYY, not '" + *options.date + "'");
    } else if (is(nullptr, "--log")) {
      options.logFile = value(i, arg, "--log");
    } else if (is(nullptr, "--name")) {
      options.stdinName = value(i, arg, "--name");
    } else if (is("-j", "--jobs")) {
      const std::string count = value(i, arg, "--jobs");
      char* end = nullptr;
      const long jobs = std::strtol(count.c_str(), &end, 10);
      // An empty value leaves end at the terminator just as a good number does, so it needs its
      // own test. "4x" stops at the x, and a number too large for long comes back as the largest
      // long and fails the upper bound.
      if (count.empty() || *end != '\0' || jobs < 1 || jobs > 1024) usageError("-j wants a number from 1 to 1024");
      options.jobs = static_cast<unsigned>(jobs);
    } else {
      usageError("unknown option " + arg);
    }
  }
  if (options.files.empty()) options.files.push_back("-");
  // hardware_concurrency may return 0 when the number of cores is unknown; at least one worker is
  // needed or run would wait forever.
  if (options.jobs == 0) options.jobs = std::max(1u, std::thread::hardware_concurrency());
  return options;
}

// The date and time of the title line and the log: SOURCE_DATE_EPOCH in UTC
// when it is set, otherwise the local clock; --date replaces the date.
class BatchClock final : public Clock {
 public:
  // Reads the environment and the options once, so a bad SOURCE_DATE_EPOCH ends the program before
  // any document is touched.
  explicit BatchClock(const Options& options) {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
      char* end = nullptr;
      const long long seconds = std::strtoll(epoch, &end, 10);
      if (*epoch == '\0' || *end != '\0' || seconds < 0) usageError("SOURCE_DATE_EPOCH is not a number of seconds");
      const std::time_t instant = static_cast<std::time_t>(seconds);
      std::tm utc{};
      ::gmtime_r(&instant, &utc);
      // tm counts years from 1900 and months from 0. An epoch of 86400 gives 01-02-1970, 00:00:00;
      // the hundredths are 0, so timeText does not round up.
      fixed_ = LocalTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0};
    }
    if (options.date) {
      month_ = std::stoi(options.date->substr(0, 2));
      day_ = std::stoi(options.date->substr(3, 2));
      year_ = std::stoi(options.date->substr(6, 4));
    }
  }

  // The workers share this clock; the fields read here are set in the constructor and do not
  // change afterwards. With --date the time of day still comes from the epoch or the system clock.
  LocalTime now() override {
    LocalTime time = fixed_ ? *fixed_ : system_.now();
    if (year_ != 0) {
      time.year = year_;
      time.month = month_;
      time.day = day_;
    }
    return time;
  }

 private:
  std::optional<LocalTime> fixed_;
  SystemClock system_;
  // A year of 0 means that no date replaces the clock's own.
  int year_ = 0, month_ = 0, day_ = 0;
};

// "docs/a.TXT" gives "docs", "/a.TXT" gives "/" and "a.TXT" gives ".". convertFile uses it to
// create the temporary file in the directory the output will have.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty TMPDIR counts as unset.
std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return (dir != nullptr && *dir != '\0') ? dir : "/tmp";
}

// One argument and where its output goes. The path is also empty for a name under four characters,
// which refusal stops before the path is used.
struct Job {
  std::string argument;
  bool fromStdin = false;
  std::string outputPath;  // empty for standard output
};

// What a worker hands back to run for one argument. The messages and the log travel as text, so
// that run can write them in command-line order; a breakSignal of 0 means no break.
struct JobOutcome {
  bool converted = false;
  int breakSignal = 0;
  std::string messages;
  std::string log;
};

// Runs the jobs on worker threads and reports them from the thread that called run. The workers
// share the options, clock, file system, interrupts and byte counter, whereas the progress bar's
// state belongs to the calling thread alone.
class BatchProgram {
 public:
  explicit BatchProgram(Options options) : options_(std::move(options)), clock_(options_) {}

  int run();

 private:
  JobOutcome convert(const Job& job);
  JobOutcome convertFile(const Job& job, BatchDocument& document);
  BatchResult convertInto(const BatchDocument& document, TemporaryOutput& temporary);
  bool keepsOutput(const BatchResult& result) const;
  void reportSizes(JobOutcome& outcome, const BatchDocument& document, const BatchResult& result,
                   std::string_view where) const;
  JobOutcome convertStandardInput(BatchDocument& document);
  std::optional<std::string> refusal(const Job& job) const;
  Job plan(const std::string& argument) const;
  void showProgress(std::size_t done, bool force);
  void clearProgress();

  // Must stay ahead of clock_: members are initialised in the order of declaration, and clock_ is
  // built from these options.
  Options options_;
  BatchClock clock_;
  PlainFileSystem files_;
  SignalInterrupts interrupts_;
  // Atomic because the workers get its address to add to while showProgress reads it.
  std::atomic<std::int64_t> bytesRead_{0};
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// With "-o out", "docs/a.vel" becomes "out/a.TXT"; without it, "docs/a.TXT". Inputs of the same
// base name from different directories therefore share one path under -o.
Job BatchProgram::plan(const std::string& argument) const {
  Job job;
  job.argument = argument;
  job.fromStdin = argument == "-";
  if (job.fromStdin || argument.size() < 4) return job;
  const std::string formed = argument.substr(0, argument.size() - 4) + ".TXT";
  job.outputPath = options_.outputDir ? *options_.outputDir + "/" + baseName(formed) : formed;
  return job;
}

// The order matters: the length test comes before sameFile because plan leaves outputPath empty
// for a short name. Standard input has no output path to compare, so it passes at once.
std::optional<std::string> BatchProgram::refusal(const Job& job) const {
  if (job.fromStdin) return std::nullopt;
  if (job.argument.size() < 4) return "name too short to form the output name";
  if (std::string_view(job.argument).ends_with(".TXT")) return "refusing a .TXT input: it would be its own output";
  if (sameFile(job.argument, job.outputPath)) return "refusing to overwrite the input with its own output";
  return std::nullopt;
}

// Turns a refusal, or a Failure thrown outside the conversion proper, such as while the temporary
// file is created, into an outcome with a message, so that the worker goes on to its next job. For
// standard input the path is still "-" here; convertStandardInput replaces it.
JobOutcome BatchProgram::convert(const Job& job) {
  BatchDocument document{job.argument, job.fromStdin ? options_.stdinName : job.argument,
                         commandLineName(job.fromStdin ? options_.stdinName : job.argument)};
  if (const auto refused = refusal(job)) {
    JobOutcome outcome;
    outcome.messages = job.argument + ": error: " + *refused + "\n";
    return outcome;
  }
  try {
    return job.fromStdin ? convertStandardInput(document) : convertFile(job, document);
  } catch (const Failure& failure) {
    JobOutcome outcome;
    outcome.messages = document.displayName + ": error: " + failure.detail() + "\n";
    return outcome;
  }
}

// Gives the open file away but leaves temporary.path with the caller, who must then move, copy or
// remove the file at that path.
BatchResult BatchProgram::convertInto(const BatchDocument& document, TemporaryOutput& temporary) {
  return convertForBatch(files_, document, std::move(temporary.file), clock_, interrupts_,
                         BatchSettings{!options_.quiet}, &bytesRead_);
}

// A converted document is kept, and so is a failed one with --keep-partial
// (but never one cut short by a break).
bool BatchProgram::keepsOutput(const BatchResult& result) const {
  return result.converted || (options_.keepPartial && !result.interrupted);
}

// With -v, a converted document's sizes follow its other messages.
void BatchProgram::reportSizes(JobOutcome& outcome, const BatchDocument& document, const BatchResult& result,
                               std::string_view where) const {
  if (options_.verbose && result.converted) {
    outcome.messages += document.displayName + ": " + std::to_string(result.bytesIn) + " bytes in, " +
                        std::to_string(result.bytesOut) + " bytes out" + std::string(where) + "\n";
  }
}

// Writes to a temporary file first and moves it to outputPath only when the result is to be kept.
// A document that fails without --keep-partial thus leaves an output from an earlier run as it
// was.
JobOutcome BatchProgram::convertFile(const Job& job, BatchDocument& document) {
  TemporaryOutput temporary = createTemporaryOutput(directoryOf(job.outputPath));
  const BatchResult result = convertInto(document, temporary);
  if (keepsOutput(result)) {
    moveIntoPlace(temporary.path, job.outputPath);
  } else {
    removeFile(temporary.path);
  }
  JobOutcome outcome{result.converted, result.breakSignal, result.messages, result.log};
  reportSizes(outcome, document, result, " (" + job.outputPath + ")");
  return outcome;
}

// Standard input is first copied to a spool file, because convertForBatch opens its input by path.
// The output is likewise collected in a temporary file and reaches standard output only after the
// conversion has ended.
JobOutcome BatchProgram::convertStandardInput(BatchDocument& document) {
  const std::string spool = spoolToTemporary(STDIN_FILENO, temporaryDirectory());
  document.inputPath = spool;
  TemporaryOutput temporary;
  try {
    temporary = createTemporaryOutput(temporaryDirectory());
  } catch (const Failure&) {
    // The rethrow skips the clean-up at the end of the function, so the spool file must go here.
    removeFile(spool);
    throw;
  }
  const BatchResult result = convertInto(document, temporary);
  JobOutcome outcome{result.converted, result.breakSignal, result.messages, result.log};
  // The copy is tried only for a result worth keeping. If it fails, the document counts as failed
  // in the exit status although its conversion succeeded.
  if (keepsOutput(result) && !copyToDescriptor(temporary.path, STDOUT_FILENO)) {
    outcome.converted = false;
    outcome.messages += document.displayName + ": error: cannot write standard output\n";
  }
  reportSizes(outcome, document, result, "");
  removeFile(temporary.path);
  removeFile(spool);
  return outcome;
}

// A bar on standard error, for runs long enough to need one, and only on a
// terminal.
void BatchProgram::showProgress(std::size_t done, bool force) {
  static const bool onTerminal = ::isatty(STDERR_FILENO) != 0;
  if (!onTerminal) return;
  if (!force && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) return;
  const std::size_t total = options_.files.size();
  // Whole-number division rounds down: 3 of 10 files fill 9 of the 30 places, and the bar is full
  // only when done equals total.
  const std::size_t width = 30, filled = total == 0 ? width : done * width / total;
  // The carriage return and the erase sequence redraw the bar on the same line, so a shorter text
  // leaves no remains of a longer one.
  std::string bar = "\r\x1b[Kvel2lis-batch [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                    std::to_string(done) + "/" + std::to_string(total) + " files, " +
                    std::to_string(bytesRead_.load() / 1'000'000) + " MB read";
  writeFully(STDERR_FILENO, bar);
  progressShown_ = true;
}

// Run calls this before it writes messages, so that they start on an empty line and not behind the
// bar.
void BatchProgram::clearProgress() {
  if (progressShown_) writeFully(STDERR_FILENO, "\r\x1b[K");
  progressShown_ = false;
}

// Workers take jobs in turn and store each outcome in the slot of its index; this thread waits for
// the slots in order and writes messages and logs from them. The reports therefore follow the
// command line, whichever document finishes first.
int BatchProgram::run() {
  std::FILE* log = nullptr;
  if (options_.logFile) {
    // Opened before the workers start, so that a path that cannot be written stops the program
    // before any conversion.
    log = std::fopen(options_.logFile->c_str(), "wb");
    if (log == nullptr) usageError("cannot write the log file " + *options_.logFile);
  }
  const std::size_t count = options_.files.size();
  std::vector<Job> jobs;
  for (const std::string& file : options_.files) jobs.push_back(plan(file));
  std::vector<std::optional<JobOutcome>> outcomes(count);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The atomic increment gives each index to one worker only. A worker ends when it draws an
    // index of count or more.
    for (std::size_t index = next++; index < count; index = next++) {
      // After a break the remaining jobs are not converted but still get an outcome that carries
      // the signal; without one the loop below would wait forever on their slots.
      JobOutcome outcome = interrupts_.pendingBreak() != 0 ? JobOutcome{false, interrupts_.pendingBreak(), {}, {}}
                                                           : convert(jobs[index]);
      // The lock covers only the storing of the outcome, so conversions run side by side.
      std::lock_guard lock(mutex);
      outcomes[index] = std::move(outcome);
      finished.notify_all();
    }
  };
  std::vector<std::thread> workers;
  // No more threads than documents: three files with -j 8 start three.
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(options_.jobs, count));
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(worker);

  bool allConverted = true;
  int breakSignal = 0;
  for (std::size_t index = 0; index < count; ++index) {
    std::unique_lock lock(mutex);
    while (!outcomes[index]) {
      // The timeout wakes this thread every 100 milliseconds to redraw the bar while a slow
      // document holds up the reports. A slot filled earlier is seen by the while test and needs
      // no notification.
      if (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return outcomes[index].has_value(); })) {
        showProgress(index, false);
      }
    }
    // Moved out under the lock and written after it is released, so that slow output does not keep
    // workers from storing their results.
    JobOutcome outcome = std::move(*outcomes[index]);
    lock.unlock();
    clearProgress();
    writeFully(STDERR_FILENO, outcome.messages);
    if (log != nullptr) std::fwrite(outcome.log.data(), 1, outcome.log.size(), log);
    allConverted = allConverted && outcome.converted;
    if (outcome.breakSignal != 0) breakSignal = outcome.breakSignal;
    showProgress(index + 1, progressShown_);
  }
  // The workers use this function's local variables by reference, so they must end before it
  // returns; destroying a thread that was not joined would also terminate the program.
  for (std::thread& thread : workers) thread.join();
  clearProgress();
  // Buffered log text may be written out only at fclose, so an error such as a full disk can first
  // appear here.
  if (log != nullptr && std::fclose(log) != 0) {
    writeFully(STDERR_FILENO, "vel2lis-batch: error: cannot write the log file " + *options_.logFile + "\n");
    allConverted = false;
  }
  // A break outranks failed documents and follows the shell's convention: SIGINT, number 2, gives
  // 130.
  if (breakSignal != 0) return 128 + breakSignal;
  return allConverted ? 0 : 1;
}

// The signal handlers want a function that restores the terminal; this program changes no terminal
// mode, so it does nothing.
void noTerminalToRestore() noexcept {}

}  // namespace
}  // namespace vel2lis

// The handlers are installed before any temporary file or thread exists. A second "-" is refused
// because the first would read standard input to its end and leave nothing for the other.
int main(int argc, char** argv) {
  using namespace vel2lis;
  installSignalHandlers(noTerminalToRestore);
  Options options = parseOptions(argc, argv);
  if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
    usageError("standard input (-) can be converted only once");
  }
  BatchProgram program(std::move(options));
  return program.run();
}
