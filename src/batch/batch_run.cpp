/*
 * Takes a run through its checks in a fixed order, then hands the planned jobs over. The clock,
 * the plan and the descriptor count can each end the run with a usage error before the output
 * directory is made or the log opened. What is set for the whole process comes after them and
 * before the first job.
 */
#include "batch/batch_program.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "batch/batch_clock.hpp"
#include "batch/batch_conversion.hpp"
#include "batch/batch_log.hpp"
#include "batch/batch_setup.hpp"
#include "batch/job_count.hpp"
#include "batch/listing.hpp"
#include "convert/exit_status.hpp"
#include "convert/text_forms.hpp"
#include "platform/file_writing.hpp"
#include "platform/system.hpp"
#include "platform/usable_cpus.hpp"
#include "platform/descriptor_io.hpp"

namespace vel2lis {

void reportUsageError(const std::string& message) {
  writeAll(STDERR_FILENO, "vel2lis-batch: " + message + "\nTry 'vel2lis-batch --help'.\n");
}

int runBatch(const BatchOptions& options) {
  // Leaves before the clock is read, so SOURCE_DATE_EPOCH is not checked here for a listing.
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
  // Counted while the log is still closed, since the needs come on top of what is open: standard
  // input and a log make 3 + 1 + 2 = 6.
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
  // Without a log file the pointer stays null, and the jobs run with no log.
  if (options.logFile && !(log = openLogOrSay(*options.logFile))) return exitStatus::usageError;
  // The jobs are moved out here, so whatever reads plan.jobs must come earlier.
  int status = runPlannedJobs(options, std::move(plan.jobs), fixed, log.get(), cores);
  return finishLog(std::move(log), options.logFile.value_or(""), status);
}

}  // namespace vel2lis
