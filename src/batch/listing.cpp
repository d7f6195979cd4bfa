#include "batch/listing.hpp"

#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "batch/batch_conversion.hpp"
#include "batch/batch_program.hpp"
#include "batch/batch_setup.hpp"
#include "batch/job_plan.hpp"
#include "convert/exit_status.hpp"
#include "platform/atomic_output.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/disk_files.hpp"
#include "platform/system.hpp"
#include "convert/text_forms.hpp"

namespace vel2lis {

namespace {

constexpr const char* kStandardInputGroup =
    "standard input holds a group or a variable that is not text: name the file instead";

struct Listed {
  std::string line;
  bool failed = false;
};

// What a document is, as its table tells: "FOLDER\NAME<tab>TYPE<tab>SIZE".
std::string described(const std::string& path, std::int64_t size) {
  const std::optional<CalculatorTable> table = tableOf(path, BlockCheck::layout);
  if (table && (table->content == CalculatorContent::oneTextVariable ||
                table->content == CalculatorContent::oneUnknownVariable)) {
    const CalculatorVariable& variable = table->variables.front();
    return variable.folder + "\\" + variable.name + "\t" + typeName(variable.typeCode) + "\t" +
           std::to_string(variable.dataLength);
  }
  return "-\ttext\t" + std::to_string(size);
}

// The checks a conversion makes before it reads a word of the document:
// the input opens, the output may be replaced, a group's stays inside.
std::string describedAfterChecks(const Job& job, const std::string& path) {
  PlainFileSystem files;
  const std::int64_t size = files.openRead(files.resolve(path))->size();
  // A root still to be made holds nothing that could lead outside it.
  if (!job.outputRoot.empty() && directoryStatus(job.outputRoot) == 0) refuseOutsideOf(job.outputRoot, job.outputName);
  if (!job.outputName.empty()) checkOutputTarget(job.outputName);
  if (job.variable) return job.variableName + "\ttext\t" + std::to_string(job.variable->dataLength);
  return described(path, size);
}

Listed listed(const Job& job, const std::string& path) {
  const std::string variable = job.variable ? job.variableName + "\t" + typeName(job.variable->typeCode) + "\t" +
                                                  std::to_string(job.variable->dataLength)
                                            : "-\t-\t-";
  if (job.refusal) return {variable + "\terror: " + *job.refusal, true};
  if (job.skipped) return {variable + "\tskipped"};
  try {
    return {describedAfterChecks(job, path) + "\ttext"};
  } catch (const Failure& failure) {
    return {variable + "\terror: " + failure.detail(), true};
  }
}

}  // namespace

std::string visibleFields(const std::string& line) {
  std::string shown;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    shown += visibleName(line.substr(start, tab - start)) + "\t";
  }
  return shown + visibleName(line.substr(start));
}

int listPlan(const BatchOptions& options) {
  const JobPlan plan = planJobs(options);
  if (plan.usageError) {
    reportUsageError(*plan.usageError);
    return exitStatus::usageError;
  }
  std::optional<TemporaryFile> spool;  // standard input, read once
  int status = exitStatus::done;
  std::string lines;
  for (const Job& job : plan.jobs) {
    if (job.fromStdin && !spool) {
      tellOfTypedDocument(true);
      spool.emplace(spoolDescriptor(kStandardInput, temporaryDirectory()));
      if (holdsVariablesToChoose(tableOf(spool->path(), BlockCheck::layout))) {
        reportUsageError(kStandardInputGroup);
        return exitStatus::usageError;
      }
    }
    const std::string shown = job.fromStdin ? visibleName(options.stdinName) : visiblePath(job.argument);
    const Listed entry = listed(job, job.fromStdin ? spool->path() : job.argument);
    lines += shown + ": " + visibleFields(entry.line) + "\n";
    if (entry.failed) status = exitStatus::documentFailed;
  }
  if (writeAll(kStandardOutput, lines) != 0) return exitStatus::documentFailed;
  return status;
}

}  // namespace vel2lis
