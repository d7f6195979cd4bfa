// vel2lis-batch: converts documents for scripts and builds, without screen
// or keyboard. See man/vel2lis-batch.1.
#include <string>
#include <vector>

#include "batch/batch_program.hpp"
#include "batch/options.hpp"
#include "base/failure.hpp"
#include "platform/system_errors.hpp"
#include "convert/exit_status.hpp"
#include "convert/messages.hpp"
#include "platform/breaks.hpp"
#include "platform/standard_streams.hpp"
#include "console/stream_io.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/system.hpp"

namespace {

// Printed as one text by --help, so options, naming rules and exit statuses have to be kept in
// step with it by hand. By its naming rule NOTES.89T loses ".89T" and becomes NOTES.TXT.
constexpr const char* kUsage =
    "usage: vel2lis-batch [OPTION]... [FILE]...\n"
    "Converts Vellumix documents (TI-89 / TI-92 Plus text files or bare text) into\n"
    "Lisorama markup. Each FILE becomes its name less the last four characters,\n"
    "then .TXT, beside it; each text variable of a group file (.89G) becomes\n"
    "STEM/FOLDER/NAME.TXT beside the group. With no FILE, or with -, standard input\n"
    "is converted to standard output. A .txt FILE (of any case) needs -o or -O,\n"
    "since its output would be the file itself.\n"
    "\n"
    "  -o, --output-dir DIR  write the outputs into DIR, made when missing\n"
    "  -O, --output FILE     write the output of the one FILE (or of standard input)\n"
    "                        into FILE\n"
    "  -r, --recursive       convert every .89T .9XT .V2T .89G .9XG .V2G file (any\n"
    "                        case) in each folder FILE and its subfolders, in name\n"
    "                        order, outputs in the same subfolders under -o DIR;\n"
    "                        links to folders are not followed\n"
    "      --date MM-DD-YYYY the date written in the title line\n"
    "      --log FILE        also write the conversion log of every document to FILE\n"
    "                        (code page 437, CR LF line ends)\n"
    "      --log-utf8 FILE   the same log, in UTF-8 with LF line ends\n"
    "      --name NAME       standard input's name in the title line and messages\n"
    "      --keep-partial    keep what was converted of a document that failed\n"
    "      --list            list each calculator file's variables, convert nothing\n"
    "      --lf              end the lines of bare text files at LF alone too\n"
    "  -j, --jobs N          convert N documents at a time (default: one per core)\n"
    "      --no-progress     draw no progress bar, even on a terminal\n"
    "  -q, --quiet           do not report dropped and unrecognised codes\n"
    "  -v, --verbose         report the size in and out of every document, and each\n"
    "                        folder of -o DIR made\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "A document typed at the terminal ends with Ctrl-D (on Windows Ctrl-Z, Enter)\n"
    "at the start of a line.\n"
    "SOURCE_DATE_EPOCH, when set, fixes the date and time (in UTC).\n"
    "Exit status: 0 all converted, 1 some document failed, 2 usage error,\n"
    "128+N ended by signal N.\n";

// what: the text's name, for the message that says it could not be written.
int show(std::string_view text, const char* what) {
  using namespace vel2lis;
  // writeAll gives 0 or an error code. The code becomes the status as well as a message, so a
  // script that sends the help to a full disk does not see success.
  const int error = writeAll(kStandardOutput, text);
  if (error == 0) return exitStatus::done;
  // The result of this second write is not looked at: if standard error fails too, the returned
  // status is all that tells of it.
  writeAll(kStandardError, std::string("vel2lis-batch: cannot write ") + what +
                               " to standard output: " + failureKindName(transferFailure(error)) + "\n");
  return exitStatus::documentFailed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vel2lis;
  // Comes before anything is opened. A new file takes the lowest free descriptor, so if the caller
  // had closed standard error, an output could become descriptor 2 and receive the messages.
  openMissingStandardDescriptors();
  // In place before runBatch starts threads or makes temporary files, so that a break is picked up
  // by the jobs and ends in 128+N, such as 130 for signal 2.
  installSignalHandlers(nullptr);  // the progress bar leaves the terminal's modes alone
  const ParsedCommandLine command = parseCommandLine(commandArguments(argc, argv, true));
  // Every action but convert returns from here, before any file named on the command line is
  // converted.
  switch (command.action) {
    case ParsedCommandLine::Action::help: return show(kUsage, "the help");
    case ParsedCommandLine::Action::version: return show(text::batchVersion, "the version");
    // The message goes to standard error, so a script reading standard output does not take it for
    // converted text.
    case ParsedCommandLine::Action::usageError: reportUsageError(command.error); return exitStatus::usageError;
    case ParsedCommandLine::Action::convert: break;
  }
  // The batch program holds a reference to these options while its threads run; command outlives
  // them because the threads are joined before runBatch returns.
  return runBatch(command.options);
}
