// The batch program from its parsed command line to its exit status.
#pragma once

#include <string>

#include "batch/options.hpp"

namespace vel2lis {

// "vel2lis-batch: MESSAGE" and the hint to --help, on standard error.
void reportUsageError(const std::string& message);

// When a document will be read from standard input and that is a terminal,
// says so on standard error, with the keys that end it: without a word the
// program would seem to hang.
void tellOfTypedDocument(bool readsStandardInput);

// Converts every document the options name; returns the exit status.
int runBatch(const BatchOptions& options);

}  // namespace vel2lis
