// vel2lis-batch: converts documents for scripts and builds, without screen
// or keyboard. See man/vel2lis-batch.1.
#include <string>
#include <vector>

#include "batch/batch_program.hpp"
#include "batch/options.hpp"
#include "convert/exit_status.hpp"
#include "platform/posix/signals.hpp"
#include "platform/posix/standard_streams.hpp"
#include "platform/stream_io.hpp"
#include "platform/posix/descriptor_io.hpp"
#include "platform/system.hpp"

namespace {

constexpr const char* kVersion = "vel2lis-batch 1.2.0\n";
constexpr const char* kUsage =
    "usage: vel2lis-batch [OPTION]... [FILE]...\n"
    "Converts Vellumix documents (TI-89 / TI-92 Plus text files or bare text) into\n"
    "Lisorama markup. Each FILE becomes its name less the last four characters,\n"
    "then .TXT, beside it; each text variable of a group file (.89G) becomes\n"
    "STEM/FOLDER/NAME.TXT beside the group. With no FILE, or with -, standard input\n"
    "is converted to standard output.\n"
    "\n"
    "  -o, --output-dir DIR  write the outputs into DIR\n"
    "      --date MM-DD-YYYY the date written in the title line\n"
    "      --log FILE        also write the conversion log of every document to FILE\n"
    "      --name NAME       the name standard input has in the title line and messages\n"
    "      --keep-partial    keep what was converted of a document that failed\n"
    "      --list            list the variables of each calculator file, convert nothing\n"
    "      --lf              end the lines of bare text files at LF alone too\n"
    "  -j, --jobs N          convert N documents at a time (default: one per core)\n"
    "  -q, --quiet           do not report dropped and unrecognised codes\n"
    "  -v, --verbose         report the size in and out of every document\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "SOURCE_DATE_EPOCH, when set, fixes the date and time (in UTC).\n"
    "Exit status: 0 all converted, 1 some document failed, 2 usage error,\n"
    "128+N ended by signal N.\n";

int show(const char* text) {
  return vel2lis::writeAll(vel2lis::kStandardOutput, text) == 0 ? vel2lis::exitStatus::done
                                                                : vel2lis::exitStatus::documentFailed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vel2lis;
  openMissingStandardDescriptors();
  installSignalHandlers(nullptr);  // the progress bar leaves the terminal's modes alone
  const ParsedCommandLine command = parseCommandLine(commandArguments(argc, argv, true));
  switch (command.action) {
    case ParsedCommandLine::Action::help: return show(kUsage);
    case ParsedCommandLine::Action::version: return show(kVersion);
    case ParsedCommandLine::Action::usageError: reportUsageError(command.error); return exitStatus::usageError;
    case ParsedCommandLine::Action::convert: break;
  }
  return runBatch(command.options);
}
