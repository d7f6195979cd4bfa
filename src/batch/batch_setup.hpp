// What the batch program does once its plan holds and before the first
// document: the output folder made, a person at the terminal told what the
// program waits for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_conversion.hpp"
#include "batch/job_plan.hpp"
#include "batch/options.hpp"

namespace vel2lis {

// When a document will be read from standard input and that is a terminal,
// says so on standard error, with the keys that end it: without a word the
// program would seem to hang.
void tellOfTypedDocument(bool readsStandardInput);
bool readsStandardInput(const std::vector<Job>& jobs);

// Why -o DIR cannot be used, before anything is made: a level that is no
// folder, one that cannot be looked at. One that does not exist is no
// reason: it is made once the plan holds.
std::optional<std::string> unusableOutputDirectory(const std::string& directory);
// Only an empty file or a log may be replaced by the log: whether path
// holds something else (nothing there, or a device or FIFO, holds nothing).
bool holdsSomethingElseThanALog(const std::string& path);
// The output name drops the input's last four characters, whatever they
// are: said when they are not a dot and an extension of three.
void warnOfAnUnusualEnding(const Job& job, const BatchDocument& document, DocumentReport& report);

// Makes -o DIR with every level that is missing, -v naming each one; false,
// with the usage error told, when it cannot be made.
bool makeOutputDirectory(const BatchOptions& options);

}  // namespace vel2lis
