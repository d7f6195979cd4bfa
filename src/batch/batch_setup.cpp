#include "batch/batch_setup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "batch/batch_conversion.hpp"
#include "batch/batch_program.hpp"
#include "platform/directory_tree.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

namespace vel2lis {

void tellOfTypedDocument(bool readsStandardInput) {
  if (!readsStandardInput || !isTerminal(kStandardInput)) return;
  writeAll(kStandardError, "vel2lis-batch: reading a document from standard input, typed here: end it with " +
                               std::string(endOfInputKeys()) +
                               " at the start of a line (vel2lis-batch --help for more)\n");
}

bool readsStandardInput(const std::vector<Job>& jobs) {
  return std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.fromStdin; });
}

std::optional<std::string> unusableOutputDirectory(const std::string& directory) {
  const int status = directoryStatus(directory);
  if (status == ENOENT) return std::nullopt;
  if (status > 0) {
    return "the output directory '" + visiblePath(directory) + "' cannot be used: " + std::strerror(status);
  }
  if (status < 0) return "the output directory '" + visiblePath(directory) + "' is not a directory";
  return std::nullopt;
}

bool makeOutputDirectory(const BatchOptions& options) {
  if (!options.outputDir) return true;
  const MadeDirectories made = makeDirectories(*options.outputDir);
  if (options.verbose) {
    for (const std::string& level : made.created) {
      writeAll(kStandardError, "vel2lis-batch: created the folder " + visiblePath(level) + "\n");
    }
  }
  if (!made.problem) return true;
  reportUsageError("the output directory '" + visiblePath(*options.outputDir) + "' cannot be made: '" +
                   visiblePath(made.failedLevel) + "' " + *made.problem);
  return false;
}

}  // namespace vel2lis
