// What the batch program will do with each of its inputs, decided before any
// document is read: where each output goes, and which inputs cannot be
// converted because their output would destroy a file the run needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/options.hpp"
#include "input/calculator_table.hpp"

namespace vel2lis {

struct Job {
  std::string argument;  // as given on the command line
  bool fromStdin = false;
  std::string outputName;  // as formed; empty for standard output
  std::optional<std::string> refusal;  // why the document is not converted
  // A group's variable: converted alone when text, otherwise only named.
  std::optional<CalculatorVariable> variable;
  std::string variableName;  // "folder\name", as stored
  std::string outputRoot;  // a group's: the directory its outputs must stay within
  bool skipped = false;  // a variable that is not text, a link to a folder under -r
  std::string skipNote;  // why, for -v, when not a variable
};

struct JobPlan {
  std::vector<Job> jobs;
  std::optional<std::string> usageError;  // the run cannot start at all
};

// What a calculator file holds, for planning and for --list: its table, or
// nothing when the file cannot be read. Checksums are summed only on
// request: a large single text would otherwise be read once more whole.
// openedKey, when given, receives the key of the file opened, if one was.
std::optional<CalculatorTable> tableOf(const std::string& path, BlockCheck check = BlockCheck::withChecksums,
                                       std::optional<FileKey>* openedKey = nullptr);
// Whether a file is converted variable by variable: a group, or a single
// variable that is not text (which then converts to nothing).
// The same of a file already open.
std::optional<CalculatorTable> tableOf(InputFile& file, BlockCheck check);
bool holdsVariablesToChoose(const std::optional<CalculatorTable>& table) noexcept;

// Refuses an input whose name forms no usable output name, one whose output
// is an input of the run (its own or another's, under any name or link),
// and every input whose output is shared with another input. A log that is
// an input or one of the outputs, and an output directory that is missing,
// are usage errors, and so is a log that is neither empty nor a log, and
// standard output, when a document goes there, that is a plain file of the
// run (an input, standard input included, or an output) or the log under
// any of its names, whatever it is. A group becomes one job for each of its
// variables, each text variable converted into DIR/STEM/FOLDER/NAME.TXT.
JobPlan planJobs(const BatchOptions& options);

// Whether a job reads standard input while it is a terminal.
bool readsTerminalAsDocument(const std::vector<Job>& jobs);
// The bytes a job will read, as the progress bar counts them: a text
// variable's text, another input file's size; nothing for a refused or
// skipped job, and none known for standard input or a file gone.
std::optional<std::int64_t> plannedInputBytes(const Job& job);
// The bytes the run will read: the sum of its jobs'; 0 when one cannot be told.
std::int64_t inputBytesOf(const std::vector<Job>& jobs);

}  // namespace vel2lis
