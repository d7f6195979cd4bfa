#include "batch/batch_setup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "batch/batch_conversion.hpp"
#include "batch/batch_program.hpp"
#include "console/cp437.hpp"
#include "convert/messages.hpp"
#include "convert/output_name.hpp"
#include "convert/text_forms.hpp"
#include "base/failure.hpp"
#include "platform/disk_files.hpp"
#include "platform/directory_tree.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

// Whether a first line is the start record of a log of these programs:
// "Conversion de NAME débutée à TIME...".
// The first line of a log, in code page 437 or as --log-utf8 writes it.
bool isLogStart(std::string_view line) {
  std::string startedInUtf8;
  appendGlyphs(startedInUtf8, text::logStarted);
  return line.starts_with(text::logStart) && line.ends_with(text::logStartDots) &&
         (line.find(text::logStarted) != std::string_view::npos || line.find(startedInUtf8) != std::string_view::npos);
}

}  // namespace

// Only an empty file or a log may be replaced by the log: "--log *.89T"
// names a document as the log, bare text or not. Nothing there, or no
// plain file (a device, a FIFO), is nothing to lose.
bool holdsSomethingElseThanALog(const std::string& path) {
  try {
    std::unique_ptr<InputFile> file = openReadPath(path);
    std::string first(4096, '\0');
    std::size_t got = 0;
    while (got < first.size()) {
      const std::size_t more = file->read(first.data() + got, first.size() - got);
      if (more == 0) break;
      got += more;
    }
    first.resize(got);
    if (first.empty()) return false;
    std::size_t end = first.find('\n');
    if (end == std::string::npos) return true;
    if (end > 0 && first[end - 1] == '\r') --end;
    return !isLogStart(std::string_view(first).substr(0, end));
  } catch (const Failure&) {
    return false;
  }
}

// The output name drops the input's last four characters, whatever they
// are: said when they are not a dot and an extension of three ("livre.md"
// gives "livr.TXT").
void warnOfAnUnusualEnding(const Job& job, const BatchDocument& document, DocumentReport& report) {
  const std::string_view dropped = std::string_view(job.argument).substr(job.argument.size() - kTxtEnding.size());
  if (dropped.front() == '.' && dropped.find('.', 1) == std::string_view::npos) return;
  report.message(document.displayName + ": warning: the output name drops \"" + visibleName(dropped) +
                 "\": " + visiblePath(job.outputName) + "\n");
}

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
