// The batch program from its parsed command line to its exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_log.hpp"
#include "batch/job_plan.hpp"
#include "batch/options.hpp"
#include "platform/clock.hpp"

namespace vel2lis {

// "vel2lis-batch: MESSAGE" and the hint to --help, on standard error.
void reportUsageError(const std::string& message);

// Converts every document the options name; returns the exit status.
int runBatch(const BatchOptions& options);

// Converts the jobs planned, the log (when there is one) open; returns the
// status of the conversions, the log's own failure left to the caller.
int runPlannedJobs(const BatchOptions& options, std::vector<Job> jobs, std::optional<LocalTime> fixed, BatchLog* log,
                   unsigned cores);

}  // namespace vel2lis
