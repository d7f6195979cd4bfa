#include "batch/batch_program.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/batch_clock.hpp"
#include "batch/batch_conversion.hpp"
#include "batch/batch_files.hpp"
#include "batch/batch_log.hpp"
#include "batch/batch_setup.hpp"
#include "batch/job_count.hpp"
#include "batch/job_plan.hpp"
#include "batch/listing.hpp"
#include "batch/memory_shortage.hpp"
#include "batch/ordered_report.hpp"
#include "batch/progress_bar.hpp"
#include "convert/utf8_log.hpp"
#include "convert/output_name.hpp"
#include "convert/exit_status.hpp"
#include "convert/text_forms.hpp"
#include "platform/atomic_output.hpp"
#include "base/failure.hpp"
#include "platform/disk_files.hpp"
#include "platform/breaks.hpp"
#include "platform/file_writing.hpp"
#include "console/stream_io.hpp"
#include "platform/usable_cpus.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

struct JobOutcome {
  bool converted = false;
  int breakSignal = 0;
  bool usageError = false;  // what the command line asked cannot be done
};

class BatchProgram {
 public:
  BatchProgram(const BatchOptions& options, std::vector<Job> jobs, std::optional<LocalTime> fixed, BatchLog* log,
               unsigned cores)
      : options_(options),
        jobs_(std::move(jobs)),
        clock_(fixed, options.date),
        log_(log),
        terminal_(kStandardError, !options.noProgress && isTerminal(kStandardError) && !readsTerminalAsDocument(jobs_)),
        report_(jobs_.size(), destinations()),
        cores_(cores) {}

  // The status of the conversions (the log's own failure is added by the caller).
  int run();

 private:
  ReportDestinations destinations() {
    ReportDestinations to;
    to.messages = [this](std::string_view text) { terminal_.message(text); };
    if (log_ != nullptr && options_.logInUtf8) {
      to.log = [this](std::string_view bytes) { log_->write(utf8Log_.converted(bytes)); };
    } else if (log_ != nullptr) {
      to.log = [this](std::string_view bytes) { log_->write(bytes); };
    }
    return to;
  }

  std::vector<std::thread> startWorkers();
  void work();
  JobOutcome convert(std::size_t index, bool& begun);
  JobOutcome convertNoThrow(std::size_t index) noexcept;
  // from: where the document is read, when not from the files named (standard input).
  JobOutcome convertFile(const Job& job, const BatchDocument& document, DocumentReport& report,
                         FileSystem* from = nullptr);
  JobOutcome convertStandardInput(const Job& job, BatchDocument& document, DocumentReport& report);
  using NewOutput = std::function<std::unique_ptr<OutputFile>()>;
  BatchResult convertInto(FileSystem& files, const BatchDocument& document, const NewOutput& newOutput,
                          DocumentReport& report);
  bool keepsOutput(const BatchResult& result) const;
  void reportSizes(DocumentReport& report, const BatchDocument& document, const BatchResult& result,
                   const std::string* outputName) noexcept;
  void waitForWorkers();
  bool deliverInTurn(std::size_t index) noexcept;

  const BatchOptions& options_;
  const std::vector<Job> jobs_;
  BatchClock clock_;
  BatchLog* log_;
  Utf8LogText utf8Log_;
  MessageTerminal terminal_;
  OrderedReport report_;
  BatchFiles files_;
  SignalInterrupts interrupts_;
  std::atomic<std::int64_t> bytesRead_{0};
  std::atomic<std::size_t> next_{0};
  std::optional<ConversionGate> gate_;  // once the threads are known
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t finished_ = 0;
  bool allConverted_ = true;
  bool usageError_ = false;
  bool reportLost_ = false;
  std::atomic<bool> messageLost_{false};  // a message of a converted document
  // Documents converted at once; when more than one, none shares itself out
  // among threads of its own.
  unsigned threads_ = 1;
  const unsigned cores_;  // usable by the process
  int breakSignal_ = 0;
};

int BatchProgram::run() {
  // The total only serves the bar: a stat of every input otherwise wasted.
  if (terminal_.drawsBar()) terminal_.expectInputBytes(inputBytesOf(jobs_));
  const unsigned wanted = options_.jobs != 0 ? options_.jobs : cores_;
  threads_ = static_cast<unsigned>(std::min<std::size_t>(jobsThatFit(wanted), jobs_.size()));
  gate_.emplace(threads_);
  std::vector<std::thread> workers = startWorkers();
  if (workers.empty()) {
    threads_ = 1;  // no thread to be had: the documents are converted here, one at a time
    gate_.emplace(1);
    work();
  }
  waitForWorkers();
  for (std::thread& thread : workers) thread.join();
  if (reportLost_ || report_.lostAny()) {
    terminal_.message(
        "vel2lis-batch: error: messages or log records held back for their turn could not be read "
        "back\n");
  }
  terminal_.clearBar();
  if (log_ != nullptr && options_.logInUtf8) log_->write(utf8Log_.finish());
  if (breakSignal_ != 0) return exitStatus::breakBase + breakSignal_;
  if (usageError_) return exitStatus::usageError;
  // Messages that could not be written are a failure too, though none can say so.
  const bool reported = !reportLost_ && !messageLost_ && !report_.lostAny() && terminal_.allWritten();
  return allConverted_ && reported ? exitStatus::done : exitStatus::documentFailed;
}

// As many of the workers asked for as the system gives: fewer documents
// at a time is no failure.
std::vector<std::thread> BatchProgram::startWorkers() {
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // The workers started take every document between them.
  }
  return workers;
}

// What a finished document held back, and what follows it in turn, goes out
// now; false when memory ran out on the way.
bool BatchProgram::deliverInTurn(std::size_t index) noexcept {
  try {
    report_.finished(index);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void BatchProgram::work() {
  for (std::size_t index = next_++; index < jobs_.size(); index = next_++) {
    JobOutcome outcome;
    if (const int pending = interrupts_.pendingBreak()) {
      outcome.breakSignal = pending;
    } else {
      outcome = convertNoThrow(index);
    }
    const bool delivered = deliverInTurn(index);
    std::lock_guard lock(mutex_);
    reportLost_ = reportLost_ || !delivered;
    ++finished_;
    allConverted_ = allConverted_ && outcome.converted;
    usageError_ = usageError_ || outcome.usageError;
    if (outcome.breakSignal != 0 && breakSignal_ == 0) breakSignal_ = outcome.breakSignal;
    // The waiting thread looks in every 100 ms anyway: woken for each
    // document, it would take the processor from the jobs once a document.
    if (finished_ == jobs_.size()) changed_.notify_all();
  }
}

void BatchProgram::waitForWorkers() {
  std::unique_lock lock(mutex_);
  while (finished_ < jobs_.size()) {
    changed_.wait_for(lock, std::chrono::milliseconds(100));
    const std::size_t done = finished_;
    lock.unlock();
    terminal_.flush();
    terminal_.progress(done, jobs_.size(), bytesRead_.load());
    lock.lock();
  }
}

// Whatever converting throws fails the document, not the program. Memory
// that runs out before the document has said anything means trying it
// again with one document fewer at a time, or once more alone; with no
// memory even for its message, the document's failure is all there is.
JobOutcome BatchProgram::convertNoThrow(std::size_t index) noexcept {
  for (EarlyShortage shortage;;) {
    bool begun = false;
    try {
      return convert(index, begun);
    } catch (const std::bad_alloc&) {
      if (begun || !shortage.triedAgain(*gate_)) return {};
    } catch (...) {
      return {};
    }
  }
}

JobOutcome BatchProgram::convert(std::size_t index, bool& begun) {
  const Job& job = jobs_[index];
  DocumentReport& report = report_.document(index);
  std::string given = job.fromStdin ? options_.stdinName : job.argument;
  std::string shown = job.fromStdin ? options_.stdinName : shownPath(job.argument);
  if (job.variable) {
    given += ":" + job.variableName;
    shown += ":" + job.variableName;
  }
  BatchDocument document{job.argument, visibleName(shown), visibleName(commandLineName(given)), job.variable};
  if (terminal_.drawsBar()) document.progressBytes = plannedInputBytes(job).value_or(0);
  try {
    begun = true;
    if (job.refusal) {
      report.message(document.displayName + ": error: " + *job.refusal + "\n");
      return {};
    }
    if (job.skipped) {
      if (options_.verbose) {
        const std::string why = job.variable ? "a " + typeName(job.variable->typeCode) + ", not a text" : job.skipNote;
        report.message(document.displayName + ": skipped: " + why + "\n");
      }
      return JobOutcome{true, 0};
    }
    if (!job.fromStdin && !job.variable && !options_.outputFile) warnOfAnUnusualEnding(job, document, report);
    return job.fromStdin ? convertStandardInput(job, document, report) : convertFile(job, document, report);
  } catch (const Failure& failure) {
    report.message(document.displayName + ": error: " + failure.detail() + "\n");
  } catch (const BreakRequest& request) {
    return JobOutcome{false, request.signalNumber()};
  } catch (const std::bad_alloc&) {
    report.message(document.displayName + ": error: out of memory\n");
  }
  return {};
}

// Each attempt writes a new output, which the one after drops.
BatchResult BatchProgram::convertInto(FileSystem& files, const BatchDocument& document, const NewOutput& newOutput,
                                      DocumentReport& report) {
  return convertWithinMemory(
      *gate_, threads_ == 1 ? cores_ : 1, report,
      [&](DocumentReport& attempt, const AttemptLimits& limits) {
        const BatchSettings settings{!options_.quiet, options_.lineFeeds, limits.cores, limits.triedAgainOnShortage};
        // Counted for the bar alone, and only once.
        const bool counts = terminal_.drawsBar() && limits.first;
        return convertForBatch(files, document, newOutput(), clock_, interrupts_, settings, attempt,
                               counts ? &bytesRead_ : nullptr);
      },
      [this] { report_.releaseMemory(); });
}

// A converted document is kept, and so is a failed one with --keep-partial
// (but never one cut short by a break).
bool BatchProgram::keepsOutput(const BatchResult& result) const {
  return result.converted || (options_.keepPartial && !result.interrupted);
}

// With -v, a converted document's sizes follow its other messages. Once the
// output is in place the document stands converted: a message that finds no
// memory then is lost, which fails the run's status, not the document.
// outputName: none for standard output. A pointer, so that calling asks
// for no memory once the output is in place.
void BatchProgram::reportSizes(DocumentReport& report, const BatchDocument& document, const BatchResult& result,
                               const std::string* outputName) noexcept {
  if (!options_.verbose || !result.converted) return;
  try {
    report.message(document.displayName + ": " + std::to_string(result.bytesIn) + " bytes in, " +
                   std::to_string(result.bytesOut) + " bytes out" +
                   (outputName ? " (" + visiblePath(*outputName) + ")" : std::string()) + "\n");
  } catch (const std::bad_alloc&) {
    messageLost_ = true;
  }
}

JobOutcome BatchProgram::convertFile(const Job& job, const BatchDocument& document, DocumentReport& report,
                                     FileSystem* from) {
  if (!job.outputRoot.empty()) {
    // Checked again once the folders exist: one may have been swapped for a link.
    refuseOutsideOf(job.outputRoot, job.outputName);
    makeParentDirectories(job.outputName);
    refuseOutsideOf(job.outputRoot, job.outputName);
  }
  const OutputTarget target = checkOutputTarget(job.outputName);
  for (const StaleTemporary& stale : removeStaleTemporaries(target.path)) {
    report.message(document.displayName + ": note: removed " + visibleName(stale.name) +
                   ", left unfinished by process " + std::to_string(stale.processId) +
                   " of this host, which has ended\n");
  }
  std::optional<TemporaryFile> temporary;
  const BatchResult result = convertInto(
      from != nullptr ? *from : files_, document,
      [&] {
        temporary.reset();
        return temporary.emplace(TemporaryFile::besideTarget(target)).takeFile();
      },
      report);
  if (keepsOutput(result)) temporary->moveTo(target.path);
  reportSizes(report, document, result, &job.outputName);
  return JobOutcome{result.converted, result.breakSignal};
}

// To standard output, or with -O to a file as a named input's output.
JobOutcome BatchProgram::convertStandardInput(const Job& job, BatchDocument& document, DocumentReport& report) {
  const std::string spools = temporaryDirectory();
  for (const StaleTemporary& stale : removeStaleSpools(spools)) {
    report.message("vel2lis-batch: note: removed " + visibleName(spools + "/" + stale.name) +
                   ", left unfinished by process " + std::to_string(stale.processId) +
                   " of this host, which has ended\n");
  }
  const StandardInputDocument input(spools);
  if (holdsVariablesToChoose(tableOf(*input.open(), BlockCheck::layout))) {
    report.message(
        "vel2lis-batch: standard input holds a group or a variable that is not text: name the file "
        "instead\nTry 'vel2lis-batch --help'.\n");
    return JobOutcome{false, 0, true};
  }
  StandardInputFiles files(input);
  if (!job.outputName.empty()) return convertFile(job, document, report, &files);
  std::optional<TemporaryFile> temporary;
  const BatchResult result = convertInto(
      files, document,
      [&] {
        temporary.reset();
        return temporary.emplace(TemporaryFile::privateSpool(spools, "stdout")).takeFile();
      },
      report);
  JobOutcome outcome{result.converted, result.breakSignal};
  if (keepsOutput(result) && !temporary->copyTo(STDOUT_FILENO)) {
    outcome.converted = false;
    report.message(document.displayName + ": error: cannot write standard output\n");
  }
  reportSizes(report, document, result, nullptr);
  return outcome;
}

}  // namespace

void reportUsageError(const std::string& message) {
  writeAll(STDERR_FILENO, "vel2lis-batch: " + message + "\nTry 'vel2lis-batch --help'.\n");
}

int runBatch(const BatchOptions& options) {
  if (options.list) return listPlan(options);
  bool epochValid = true;
  const std::optional<LocalTime> fixed = fixedTime(epochValid);
  if (!epochValid) {
    reportUsageError("SOURCE_DATE_EPOCH is not a whole number of seconds from 1970 to 9999: '" +
                     visibleName(std::getenv("SOURCE_DATE_EPOCH")) + "'");
    return exitStatus::usageError;
  }
  JobPlan plan = planJobs(options);
  if (plan.usageError) {
    reportUsageError(*plan.usageError);
    return exitStatus::usageError;
  }
  const DescriptorNeeds needs{std::ranges::any_of(plan.jobs, [](const auto& job) { return job.fromStdin; }),
                              options.logFile.has_value()};
  if (const std::optional<std::string> refusal = tooFewDescriptors(needs)) {
    writeAll(STDERR_FILENO, *refusal);
    return exitStatus::usageError;
  }
  if (!makeOutputDirectory(options)) return exitStatus::usageError;
  tellOfTypedDocument(readsStandardInput(plan.jobs));
  const unsigned cores = usableCpus();
  chooseFileWriting(cores);  // before the first file is opened
  fitThreadsToAddressSpace();  // before the first thread starts
  std::unique_ptr<BatchLog> log;
  if (options.logFile && !(log = openLogOrSay(*options.logFile))) return exitStatus::usageError;
  int status = BatchProgram(options, std::move(plan.jobs), fixed, log.get(), cores).run();
  return finishLog(std::move(log), options.logFile.value_or(""), status);
}

}  // namespace vel2lis
