#include "batch/job_plan.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "batch/batch_conversion.hpp"
#include "batch/batch_setup.hpp"
#include "batch/folder_inputs.hpp"
#include "batch/name_keys.hpp"
#include "convert/output_name.hpp"
#include "convert/messages.hpp"
#include "convert/same_file.hpp"
#include "input/input_reader.hpp"
#include "console/cp437.hpp"
#include "platform/dos_names.hpp"
#include "base/failure.hpp"
#include "platform/disk_files.hpp"
#include "platform/system.hpp"
#include "convert/text_forms.hpp"

namespace vel2lis {

namespace {

std::string baseName(const std::string& path) {
  const std::size_t slash = lastPathSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Identities of files, found by name or by the file itself.
class IdentityIndex {
 public:
  void add(const FileIdentity& identity, std::size_t job) {
    if (!identity.name.empty()) byName_.emplace(identity.name, job);
    if (identity.file) byFile_.emplace(std::make_pair(identity.file->device, identity.file->inode), job);
  }
  std::optional<std::size_t> find(const FileIdentity& identity) const {
    if (const auto named = byName_.find(identity.name); !identity.name.empty() && named != byName_.end()) {
      return named->second;
    }
    if (identity.file) {
      if (const auto found = byFile_.find({identity.file->device, identity.file->inode}); found != byFile_.end()) {
        return found->second;
      }
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, std::size_t> byName_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> byFile_;
};

class Planner {
 public:
  explicit Planner(const BatchOptions& options) : options_(options) {}

  JobPlan plan();

 private:
  Job formJob(const std::string& argument, const std::optional<std::string>& directory) const;
  void addArgument(const std::string& argument);
  void addJobs(const std::string& argument, const std::optional<std::string>& directory, const std::string& root);
  void addGroupJobs(const Job& file, const CalculatorTable& table, const std::optional<std::string>& outputDir,
                    const std::string& root);
  FileIdentity inputIdentity(std::size_t index);
  void refuseOutputsThatAreInputs();
  void refuseOutputThatIsStandardInput();
  void refuseSharedOutputs();
  void shareOutput(std::size_t first, std::size_t other);
  std::optional<std::string> logConflict() const;
  std::optional<std::string> standardOutputConflict() const;

  const BatchOptions& options_;
  JobPlan plan_;
  std::vector<FileIdentity> inputs_;
  std::vector<FileIdentity> outputs_;
  IdentityIndex inputIndex_;
  NameKeys names_;
  std::vector<std::optional<FileKey>> openedKeys_;  // each job's input, as its header was read
};

JobPlan Planner::plan() {
  if (options_.outputDir) {
    if ((plan_.usageError = unusableOutputDirectory(*options_.outputDir))) return plan_;
  }
  for (const std::string& argument : options_.files) addArgument(argument);
  for (std::size_t i = 0; i < plan_.jobs.size(); ++i) {
    const Job& job = plan_.jobs[i];
    inputs_.push_back(inputIdentity(i));
    outputs_.push_back(job.outputName.empty() ? FileIdentity{} : names_.identify(job.outputName));
    inputIndex_.add(inputs_.back(), i);
  }
  plan_.usageError = logConflict();
  if (!plan_.usageError) plan_.usageError = standardOutputConflict();
  refuseOutputsThatAreInputs();
  refuseOutputThatIsStandardInput();
  refuseSharedOutputs();
  return plan_;
}

// directory: where the output goes, when not beside the input.
Job Planner::formJob(const std::string& argument, const std::optional<std::string>& directory) const {
  Job job;
  job.argument = argument;
  job.fromStdin = argument == "-";
  if (options_.outputFile) {
    job.outputName = *options_.outputFile;  // named whatever the input's name
    return job;
  }
  if (job.fromStdin) return job;
  // A .txt of any case would be its own output (the interactive program
  // upper-cases names): taken only when the output goes to another folder.
  const bool txt = argument.size() >= kTxtEnding.size() &&
                   endsWithTxt(upperCased(std::string_view(argument).substr(argument.size() - kTxtEnding.size())));
  if (txt && !directory) {
    job.refusal =
        "refusing a .TXT input (of any case) without -o or -O: its output would be the input itself; "
        "give -o DIR (another folder) or -O FILE";
    return job;
  }
  if ((job.refusal = refusedInputName(argument, pathNameStart(argument), txt))) return job;
  const std::string formed = *outputNameFor(argument);
  job.outputName = directory ? pathInDirectory(*directory, baseName(formed)) : formed;
  return job;
}

void Planner::addArgument(const std::string& argument) {
  for (const PlannedInput& input : inputsOfArgument(argument, options_.outputDir, options_.recursive)) {
    if (!input.refusal && input.skipped.empty()) {
      addJobs(input.path, input.outputDirectory, input.outputRoot);
      continue;
    }
    Job other;
    other.argument = input.path;
    other.refusal = input.refusal;
    other.skipped = !input.skipped.empty();
    other.skipNote = input.skipped;
    plan_.jobs.push_back(std::move(other));
    openedKeys_.resize(plan_.jobs.size());
  }
}

// root: where the output must stay once its folders are made (PlannedInput).
void Planner::addJobs(const std::string& argument, const std::optional<std::string>& directory,
                      const std::string& root) {
  Job job = formJob(argument, directory);
  job.outputRoot = job.refusal ? "" : root;
  std::optional<FileKey> opened;
  if (!job.fromStdin && !job.refusal) {
    // The layout decides; only a group's variables have their checksums summed.
    std::optional<CalculatorTable> table;
    if (holdsVariablesToChoose(tableOf(argument, BlockCheck::layout, &opened)) && (table = tableOf(argument))) {
      if (options_.outputFile) {
        job.refusal = "-O names one output, and a group gives one for each text variable: give -o DIR";
      } else {
        addGroupJobs(job, *table, directory, root);
        openedKeys_.resize(plan_.jobs.size(), opened);
        return;
      }
    }
  }
  plan_.jobs.push_back(std::move(job));
  openedKeys_.resize(plan_.jobs.size(), opened);
}

// A file opened to read its header is known by the key it was opened on:
// looking it up by its name once more would find the same file.
FileIdentity Planner::inputIdentity(std::size_t index) {
  const Job& job = plan_.jobs[index];
  if (job.fromStdin) return {};
  if (openedKeys_[index]) return FileIdentity{names_.name(job.argument), openedKeys_[index]};
  return names_.identify(job.argument);
}

// Why the folder or the name of a group's variable cannot name its output on
// this system: told before anything is opened, as a bad file name.
std::optional<std::string> storedNamesRefusal(const CalculatorVariable& variable) {
  if (const std::optional<std::string> why = storedNameRefusal(variable.folder)) {
    return "bad file name: the folder's name " + *why;
  }
  if (const std::optional<std::string> why = storedNameRefusal(variable.name + std::string(kTxtEnding))) {
    return "bad file name: the variable's name " + *why;
  }
  return std::nullopt;
}

// DIR/STEM/FOLDER/NAME.TXT, where DIR is the group's directory (or -o) and
// STEM the group's name less its last four characters.
// root, when given, is where they must stay instead (-o under -r).
void Planner::addGroupJobs(const Job& file, const CalculatorTable& table, const std::optional<std::string>& outputDir,
                           const std::string& root) {
  const std::size_t slash = lastPathSeparator(file.argument);
  const std::string directory = outputDir                    ? *outputDir
                                : slash == std::string::npos ? std::string(".")
                                                             : file.argument.substr(0, slash);
  const std::string base = baseName(file.argument);
  const std::string stem = base.substr(0, base.size() - kTxtEnding.size());
  // "", "." and ".." name no folder of the group's own: its outputs would
  // land in the directory itself or above it.
  const bool stemUsable = stem != "" && stem != "." && stem != "..";
  bool anyText = false;
  for (const CalculatorVariable& variable : table.variables) {
    Job job;
    job.argument = file.argument;
    job.variable = variable;
    job.variableName = variable.folder + "\\" + variable.name;
    anyText = anyText || variable.isText();
    if (!variable.isText()) {
      job.skipped = true;
    } else if (std::optional<std::string> why = storedNamesRefusal(variable)) {
      job.refusal = std::move(why);
    } else if (!isConverted(table, variable)) {
      job.refusal = std::string("inconsistent variable: ") + variable.problem;
    } else if (!stemUsable) {
      job.refusal = "the group's name leaves '" + stem + "' as the name of its folder, which is no folder of its own";
    } else {
      job.outputRoot = root.empty() ? directory : root;
      job.outputName = pathInDirectory(pathInDirectory(pathInDirectory(directory, stem), variable.folder),
                                       variable.name + std::string(kTxtEnding));
    }
    plan_.jobs.push_back(std::move(job));
  }
  if (!anyText) {
    Job none = file;
    none.outputName.clear();
    none.refusal = "holds no text variable (" + std::to_string(table.variables.size()) +
                   (table.variables.size() == 1 ? " variable of another type)" : " variables of other types)");
    plan_.jobs.push_back(std::move(none));
  }
}

void Planner::refuseOutputsThatAreInputs() {
  for (std::size_t i = 0; i < plan_.jobs.size(); ++i) {
    Job& job = plan_.jobs[i];
    if (job.refusal || outputs_[i].empty()) continue;
    const std::optional<std::size_t> input = inputIndex_.find(outputs_[i]);
    if (!input) continue;
    job.refusal = *input == i ? std::string(
                                    "refusing to overwrite the input with its own output: give -o DIR (another "
                                    "folder) or -O FILE")
                              : "refusing to overwrite " + visiblePath(plan_.jobs[*input].argument) +
                                    ", an input of this run, with the output " + visiblePath(job.outputName);
  }
}

// -O naming the file standard input is read from would replace it.
void Planner::refuseOutputThatIsStandardInput() {
  const std::optional<FileKey> in = keyOfPlainDescriptor(kStandardInput);
  for (std::size_t i = 0; i < plan_.jobs.size(); ++i) {
    Job& job = plan_.jobs[i];
    if (in && job.fromStdin && !job.refusal && sameFile(FileIdentity{"", in}, outputs_[i])) {
      job.refusal = "refusing to overwrite standard input's file with its own output: give -O another FILE";
    }
  }
}

// Two documents converted into one file would overwrite each other, and
// which one won would depend on timing: neither is converted.
void Planner::refuseSharedOutputs() {
  IdentityIndex outputIndex;
  for (std::size_t i = 0; i < plan_.jobs.size(); ++i) {
    if (outputs_[i].empty() || plan_.jobs[i].refusal) continue;
    if (const std::optional<std::size_t> first = outputIndex.find(outputs_[i])) {
      shareOutput(*first, i);
    } else {
      outputIndex.add(outputs_[i], i);
    }
  }
}

void Planner::shareOutput(std::size_t first, std::size_t other) {
  const std::string output = visiblePath(plan_.jobs[first].outputName);
  auto refuse = [&](Job& job, const Job& partner) {
    if (job.refusal) return;  // already named with the first partner found
    const std::string source = partner.variableName.empty() ? shownPath(partner.argument)
                                                            : shownPath(partner.argument) + ":" + partner.variableName;
    job.refusal =
        "the output " + output + " would also be written from " + visibleName(source) + "; neither is converted";
  };
  refuse(plan_.jobs[first], plan_.jobs[other]);
  refuse(plan_.jobs[other], plan_.jobs[first]);
}

std::optional<std::string> Planner::logConflict() const {
  if (!options_.logFile) return std::nullopt;
  const std::string shown = visiblePath(*options_.logFile);
  if (const std::optional<std::string> why = logNameRefusal(*options_.logFile)) {
    return "the log file " + shown + " " + *why;
  }
  const FileIdentity log = identifyPath(*options_.logFile);
  for (std::size_t i = 0; i < plan_.jobs.size(); ++i) {
    if (sameFile(log, inputs_[i])) return "the log file " + shown + " is one of the inputs";
    if (sameFile(log, outputs_[i])) {
      return "the log file " + shown + " would be the output of " + visiblePath(plan_.jobs[i].argument);
    }
  }
  if (holdsSomethingElseThanALog(*options_.logFile)) return shown + " exists and is not a log";
  return std::nullopt;
}

// A document converted to standard output, when that is a plain file of the
// run, would be lost along with that file while the run reports success;
// the log there, whatever standard output is (a pipe, a terminal), would be
// mixed into the document.
std::optional<std::string> Planner::standardOutputConflict() const {
  const bool anyToStdout = std::any_of(plan_.jobs.begin(), plan_.jobs.end(),
                                       [](const Job& job) { return job.fromStdin && job.outputName.empty(); });
  if (!anyToStdout) return std::nullopt;
  if (options_.logFile) {
    const std::optional<FileKey> anyOut = keyOfDescriptor(kStandardOutput);
    if (anyOut && anyOut == keyOfPath(*options_.logFile)) {
      return "standard output is the log file " + visiblePath(*options_.logFile);
    }
  }
  const std::optional<FileKey> out = keyOfPlainDescriptor(kStandardOutput);
  if (!out) return std::nullopt;
  // Written while it is read, the document would be lost with it.
  if (keyOfPlainDescriptor(kStandardInput) == out) return std::string("standard output is standard input");
  const FileIdentity stdoutFile{"", out};
  for (std::size_t i = 0; i < plan_.jobs.size(); ++i) {
    const std::string& argument = plan_.jobs[i].argument;
    if (sameFile(stdoutFile, inputs_[i]))
      return "standard output is " + visiblePath(argument) + ", an input of this run";
    if (sameFile(stdoutFile, outputs_[i])) {
      return "standard output is " + visiblePath(plan_.jobs[i].outputName) + ", the output of " + visiblePath(argument);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<CalculatorTable> tableOf(const std::string& path, BlockCheck check, std::optional<FileKey>* openedKey) {
  try {
    std::unique_ptr<InputFile> file = openReadPath(path);
    if (openedKey != nullptr) *openedKey = file->key();
    return tableOf(*file, check);
  } catch (const Failure&) {
    return std::nullopt;  // the conversion will say why it cannot be read
  }
}

std::optional<CalculatorTable> tableOf(InputFile& file, BlockCheck check) {
  try {
    FileBytes bytes(file);
    return readCalculatorTable(bytes, check);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

bool holdsVariablesToChoose(const std::optional<CalculatorTable>& table) noexcept {
  return table && (table->content == CalculatorContent::group || table->content == CalculatorContent::oneOtherVariable);
}

JobPlan planJobs(const BatchOptions& options) { return Planner(options).plan(); }

bool readsTerminalAsDocument(const std::vector<Job>& jobs) {
  return isTerminal(kStandardInput) &&
         std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.fromStdin; });
}

std::optional<std::int64_t> plannedInputBytes(const Job& job) {
  if (job.refusal || job.skipped) return 0;
  if (job.fromStdin) return std::nullopt;
  if (job.variable) return job.variable->textLength;
  std::error_code error;
  const std::uintmax_t size =
      std::filesystem::file_size(std::u8string(job.argument.begin(), job.argument.end()), error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

std::int64_t inputBytesOf(const std::vector<Job>& jobs) {
  std::int64_t total = 0;
  for (const Job& job : jobs) {
    const std::optional<std::int64_t> bytes = plannedInputBytes(job);
    if (!bytes) return 0;
    total += *bytes;
  }
  return total;
}

}  // namespace vel2lis
