#include "batch/listing.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "batch/batch_conversion.hpp"
#include "batch/batch_program.hpp"
#include "batch/batch_setup.hpp"
#include "batch/job_plan.hpp"
#include "convert/exit_status.hpp"
#include "input/input_reader.hpp"
#include "platform/atomic_output.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/disk_files.hpp"
#include "platform/system.hpp"
#include "convert/text_forms.hpp"

namespace vel2lis {

namespace {

using DocumentOpener = std::function<std::unique_ptr<InputFile>()>;

// The document, whatever name the reader asks for.
class OpenedFile final : public FileSystem {
 public:
  explicit OpenedFile(const DocumentOpener& open) noexcept : open_(open) {}
  ResolvedName resolve(std::string_view name) override { return ResolvedName{std::string(name), {}}; }
  std::unique_ptr<InputFile> openRead(const ResolvedName&) override { return open_(); }
  std::unique_ptr<OutputFile> openWrite(const ResolvedName&, const WriteVetting&) override {
    throw Failure(FailureKind::accessError);
  }

 private:
  const DocumentOpener& open_;
};

constexpr const char* kStandardInputGroup =
    "standard input holds a group or a variable that is not text: name the file instead";

// A listing line's fields: FOLDER\NAME, TYPE, SIZE and WHAT, as stored.
struct Listed {
  std::vector<std::string> fields;
  bool failed = false;
};

std::vector<std::string> variableFields(const Job& job) {
  if (!job.variable) return {"-", "-", "-"};
  return {job.variableName, typeName(job.variable->typeCode), std::to_string(job.variable->dataLength)};
}

// What a document is, as its table tells.
std::vector<std::string> described(InputFile& file) {
  const std::int64_t size = file.size();
  const std::optional<CalculatorTable> table = tableOf(file, BlockCheck::layout);
  if (table && (table->content == CalculatorContent::oneTextVariable ||
                table->content == CalculatorContent::oneUnknownVariable)) {
    const CalculatorVariable& variable = table->variables.front();
    return {variable.folder + "\\" + variable.name, typeName(variable.typeCode), std::to_string(variable.dataLength)};
  }
  return {"-", "text", std::to_string(size)};
}

// The checks a conversion makes before it translates a line: the input
// opens, the output may be replaced, a group's stays inside, and the
// document's header is stepped over as the conversion steps over it.
std::vector<std::string> describedAfterChecks(const Job& job, const DocumentOpener& open) {
  std::unique_ptr<InputFile> file = open();
  // A root still to be made holds nothing that could lead outside it.
  if (!job.outputRoot.empty() && directoryStatus(job.outputRoot) == 0) refuseOutsideOf(job.outputRoot, job.outputName);
  if (!job.outputName.empty()) checkOutputTarget(job.outputName);
  if (job.variable) return {job.variableName, "text", std::to_string(job.variable->dataLength)};
  OpenedFile opened(open);
  InputReader reader;
  reader.openInput(opened, job.argument);
  reader.skipCalculatorHeader();
  return described(*file);
}

Listed listed(const Job& job, const DocumentOpener& open) {
  std::vector<std::string> fields = variableFields(job);
  if (job.refusal) {
    fields.push_back("error: " + *job.refusal);
    return {fields, true};
  }
  if (job.skipped) {
    fields.push_back("skipped");
    return {fields};
  }
  try {
    Listed entry{describedAfterChecks(job, open)};
    entry.fields.push_back("text");
    return entry;
  } catch (const Failure& failure) {
    fields.push_back(std::string("error: ") + failure.detail());
    return {fields, true};
  }
}

}  // namespace

std::string visibleFields(const std::vector<std::string>& fields) {
  std::string shown;
  for (const std::string& field : fields) shown += (shown.empty() ? "" : "\t") + visibleName(field);
  return shown;
}

int listPlan(const BatchOptions& options) {
  const JobPlan plan = planJobs(options);
  if (plan.usageError) {
    reportUsageError(*plan.usageError);
    return exitStatus::usageError;
  }
  std::optional<StandardInputDocument> input;  // read once
  int status = exitStatus::done;
  std::string lines;
  for (const Job& job : plan.jobs) {
    if (job.fromStdin && !input) {
      tellOfTypedDocument(true);
      input.emplace(temporaryDirectory());
      if (holdsVariablesToChoose(tableOf(*input->open(), BlockCheck::layout))) {
        reportUsageError(kStandardInputGroup);
        return exitStatus::usageError;
      }
    }
    const std::string shown = job.fromStdin ? visibleName(options.stdinName) : visiblePath(job.argument);
    const DocumentOpener open = [&]() -> std::unique_ptr<InputFile> {
      if (job.fromStdin) return input->open();
      PlainFileSystem files;
      return files.openRead(files.resolve(job.argument));
    };
    const Listed entry = listed(job, open);
    lines += shown + ": " + visibleFields(entry.fields) + "\n";
    if (entry.failed) status = exitStatus::documentFailed;
  }
  if (writeAll(kStandardOutput, lines) != 0) return exitStatus::documentFailed;
  return status;
}

}  // namespace vel2lis
