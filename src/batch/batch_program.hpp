// The batch program from its parsed command line to its exit status.
#pragma once

#include <string>

#include "batch/options.hpp"

namespace vel2lis {

// "vel2lis-batch: MESSAGE" and the hint to --help, on standard error.
void reportUsageError(const std::string& message);

// Converts every document the options name; returns the exit status.
int runBatch(const BatchOptions& options);

}  // namespace vel2lis
