/*
 * Runs the interactive program as a loop of conversion attempts, each of which gets a name, opens
 * the input, output and log, and converts. Program hands itself to convertDocument as both
 * translation target and event receiver, so log lines, notices and line numbers come back through
 * its overrides. A failure inside an attempt reaches the handlers in run, which tell its cause and
 * ask whether to go on; what fails outside an attempt ends in fatalReport. The steps keep
 * subject_, failedLine_ and the met flags up to date as they go, because causeOf reads them after
 * the failure. Channels are not closed between attempts, so a later one can meet files still open.
 */
#include "driver/driver.hpp"

#include <array>
#include <new>
#include <string>
#include <vector>

#include "convert/banner.hpp"
#include "convert/channels.hpp"
#include "convert/console_lines.hpp"
#include "convert/conversion_state.hpp"
#include "convert/shared_out_conversion.hpp"
#include "convert/messages.hpp"
#include "driver/failure_cause.hpp"
#include "convert/notice.hpp"
#include "convert/output_name.hpp"
#include "convert/same_file.hpp"
#include "convert/text_forms.hpp"
#include "input/input_reader.hpp"
#include "platform/file_writing.hpp"
#include "base/failure.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr std::string_view kLogName = "LOG.TXT";

class Program final : private TranslationTarget, private DocumentEvents {
 public:
  // The base gets output_ before that member is constructed, so it can only be bound there, not
  // used.
  Program(Platform& platform, std::string_view commandTail)
      : TranslationTarget(output_),
        platform_(platform),
        console_(platform.console),
        commandLine_(commandLineName(commandTail)) {}

  int run();

 private:
  // Tells fatalReport, through recoveryMoment, at which stage the program stood. It moves from
  // notInstalled to armed after startUp, is active while the error question is asked, and is
  // ending once the channels are being closed.
  enum class Recovery { notInstalled, armed, active, ending };
  enum class AttemptEnd { restart, finished };

  void startUp();
  AttemptEnd conversionAttempt();
  void obtainName();
  std::string promptForName();
  bool refuseTxtName();
  void formOutputName();
  void openChannels();
  void openForWriting(OutputChannel& channel, std::string_view name);
  void refuseIfOpen(const FileIdentity& candidate) const;
  void refuseIfWrittenBefore(const FileIdentity& candidate);
  // DocumentEvents: the console lines that go with the document's records.
  void started(std::int64_t inputLength) override;
  // The number is stored before the line is translated, so a failure inside the line can name it.
  // A break is noticed here, between lines, and leaves the conversion as an exception.
  void lineStarting(std::int64_t lineNumber) override {
    failedLine_ = lineNumber;
    checkForBreak();
    // Often enough that the notices show as they come, rarely enough to cost nothing.
    if (lineNumber % 256 == 0) console_.flushIfDue();
  }
  void converted(std::int64_t outputSize) override;
  bool recoverAndRestart(const char* detail);
  std::string causeOf(std::string_view detail) const;
  void closeChannels();
  void closeChannelsQuietly() noexcept;
  int endWithChannelsClosed(int status);
  int fatalReport(std::string_view cause) noexcept;
  void checkForBreak() const;
  // A single carriage return anywhere in what was read makes this false; a text without any line
  // end does not count either.
  bool readLineFeedsAlone() const noexcept {
    const InputReader::LineEndsSeen seen = input_.lineEndsSeen();
    return seen.bareText && seen.lineFeed && !seen.carriageReturn;
  }
  std::string_view recoveryMoment() const;

  void writeLogLine(std::string_view line) override { log_.writeLine(line); }
  TextSink* logLinesSink() override { return &log_; }
  // The qualification is needed: the bare name would find this member, which hides the free
  // function that takes the console.
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    vel2lis::showNotice(console_, slot, text, onceFlag);
  }
  bool takesEncodedNotices() const override { return true; }
  void showEncodedNotice(int slot, std::string_view text, std::string_view glyphs) override {
    console_.selectSlot(slot);
    console_.writeLine(text, glyphs);
  }
  void showEncodedNotices(std::span<const SlottedLine> notices) override { console_.writeSlottedLines(notices); }

  Platform& platform_;
  Console& console_;
  const std::string commandLine_;
  // Once set it stays set, so every later attempt of the run asks at the prompt.
  bool commandLineRefused_ = false;
  bool completed_ = false;
  Recovery recovery_ = Recovery::notInstalled;
  // What the step in progress works on, for the cause told after a failure.
  std::string subject_;
  std::int64_t failedLine_ = 0;
  bool nameFromCommandLine_ = false;
  bool metLeftOpenFile_ = false;
  bool metWrittenFile_ = false;
  bool screenFailed_ = false;  // what failed was the screen, not a step's file
  // Every file an attempt of this run opened for writing: what a failed
  // attempt stored there is never emptied by a later one.
  std::vector<FileIdentity> writtenByAttempts_;
  // Each name is stored only after its file has opened. The order must match the array of open
  // flags in causeOf, and the cause's list of open files views these strings.
  std::array<std::string, 3> openedNames_;  // input, output, log
  ConversionState state_;
  InputReader input_;
  OutputChannel output_;
  OutputChannel log_;
};

// The inner handlers serve a single attempt and the outer ones end the run. recoverAndRestart is
// called from inside a handler, so what it throws goes past the neighbouring inner handlers to the
// outer ones.
int Program::run() {
  try {
    startUp();
    recovery_ = Recovery::armed;
    for (;;) {
      try {
        if (conversionAttempt() == AttemptEnd::finished) return exitStatus::done;
      } catch (const ScreenFailure& failure) {
        // Set before the recovery, since causeOf then leaves out the file and the line, which had
        // no part in the failure.
        screenFailed_ = true;
        if (!recoverAndRestart(failure.detail())) return endWithChannelsClosed(exitStatus::done);
      } catch (const Failure& failure) {
        if (!recoverAndRestart(failure.detail())) return endWithChannelsClosed(exitStatus::done);
      } catch (const std::bad_alloc&) {
        if (!recoverAndRestart("out of memory")) return endWithChannelsClosed(exitStatus::done);
      }
    }
  } catch (const KeysExhausted&) {
    // Keys that run out at the last wait, after a finished conversion, still count as success.
    return endWithChannelsClosed(completed_ ? exitStatus::done : exitStatus::keysEnded);
  } catch (const BreakRequest& request) {
    return endWithChannelsClosed(exitStatus::breakBase + request.signalNumber());
  } catch (const ScreenFailure& failure) {
    return fatalReport(failure.detail());
  } catch (const Failure& failure) {
    return fatalReport(failure.what());
  } catch (const std::exception& other) {
    return fatalReport(other.what());
  }
}

void Program::startUp() {
  console_.setMode();
  setSlotColours(console_);
}

// The fields that describe a failure are reset first, so that a cause never names the subject or
// line of an earlier attempt.
Program::AttemptEnd Program::conversionAttempt() {
  state_.resetAttempt();
  subject_.clear();
  failedLine_ = 0;
  metWrittenFile_ = false;
  screenFailed_ = false;
  checkForBreak();
  console_.clearScreen();
  drawBanner(console_);
  obtainName();
  if (refuseTxtName()) return AttemptEnd::restart;
  formOutputName();
  openChannels();
  convertDocument(state_, DocumentChannels{input_, output_, log_}, *this, platform_.clock, *this, platform_.cores);
  // Set before the final wait for a key, because run chooses the exit status by it if the keys end
  // there.
  completed_ = true;
  if (readLineFeedsAlone()) console_.tellCause(lineFeedWarning(state_.inputName));
  platform_.keyboard.waitKey();
  return AttemptEnd::finished;
}

// A name from the command line is used again by every attempt, even after a failure to open it;
// only a refused .TXT name turns to the prompt.
void Program::obtainName() {
  nameFromCommandLine_ = !commandLine_.empty() && !commandLineRefused_;
  if (nameFromCommandLine_) {
    state_.inputName = commandLine_;
  } else {
    console_.writeLine(text::specifyOnCommandLine);
    state_.inputName = promptForName();
  }
  subject_ = state_.inputName;
}

std::string Program::promptForName() {
  for (;;) {
    console_.writeText(text::namePrompt);
    PromptedName typed = parsePromptedName(platform_.keyboard.readLine());
    // The explicit move matters: a member of a local is otherwise copied on return.
    if (typed.accepted) return std::move(typed.name);
    console_.writeLine(text::startAgain);
  }
}

bool Program::refuseTxtName() {
  if (!endsWithTxt(state_.inputName)) return false;
  console_.keepAfterExit(text::refuseTxt);
  console_.tellCause(txtRefusalCause(state_.inputName));
  console_.writeLine(text::refuseTxt);
  // The same command line would be refused forever: ask at the prompt next.
  if (!commandLine_.empty()) commandLineRefused_ = true;
  platform_.keyboard.waitKey();
  return true;
}

// Both refusals come before any file is opened and before outputName changes.
void Program::formOutputName() {
  std::optional<std::string> formed = outputNameFor(state_.inputName);
  if (!formed) throw Failure(FailureKind::invalidArgument, "name too short to form the output name");
  if (outputLeavesItsDirectory(state_.inputName)) {
    throw Failure(FailureKind::badFileName, separatorRefusal(state_.inputName).data());
  }
  state_.outputName = std::move(*formed);
}

// The input is opened first, so that its identity is known when the output and the log are
// compared with it. subject_ runs ahead of each opening and goes back to the input at the end, as
// failures during conversion are told against the document.
void Program::openChannels() {
  metLeftOpenFile_ = input_.isOpen() || output_.isOpen() || log_.isOpen();
  input_.openInput(platform_.files, state_.inputName);
  openedNames_[0] = state_.inputName;
  subject_ = state_.outputName;
  openForWriting(output_, state_.outputName);
  openedNames_[1] = state_.outputName;
  subject_ = kLogName;
  openForWriting(log_, kLogName);
  openedNames_[2] = kLogName;
  subject_ = state_.inputName;
  metLeftOpenFile_ = false;
}

// Opening for writing refuses a file that is open on any channel, by its
// name before anything is opened, and by the file itself (links followed)
// before anything is truncated.
void Program::openForWriting(OutputChannel& channel, std::string_view name) {
  // The channel may still hold the file of a failed attempt.
  if (channel.isOpen()) throw Failure(FailureKind::alreadyOpen);
  const ResolvedName resolved = platform_.files.resolve(name);
  refuseIfOpen(FileIdentity{resolved.identity, std::nullopt});
  refuseIfWrittenBefore(FileIdentity{resolved.identity, std::nullopt});
  FileIdentity opened;
  std::unique_ptr<OutputFile> file = platform_.files.openWrite(resolved, [&](const FileIdentity& identity) {
    refuseIfOpen(identity);
    refuseIfWrittenBefore(identity);
    opened = identity;
  });
  // Recorded as soon as the file is open, and before the next line moves the identity away.
  writtenByAttempts_.push_back(opened);
  channel.attach(std::move(file), std::move(opened));
}

// A file that an earlier attempt wrote holds what it stored, which may be
// all that is left of a failed conversion: it is never opened again.
void Program::refuseIfWrittenBefore(const FileIdentity& candidate) {
  // The log's name is fixed, so once an attempt has opened it, a later attempt that gets as far as
  // the log is refused here or by refuseIfOpen while the name leads to the same file.
  for (const FileIdentity& written : writtenByAttempts_) {
    if (!sameFile(written, candidate)) continue;
    metWrittenFile_ = true;
    throw Failure(FailureKind::alreadyOpen);
  }
}

void Program::refuseIfOpen(const FileIdentity& candidate) const {
  if (sameFile(input_.identity(), candidate)) throw Failure(FailureKind::alreadyOpen, "the same file as the input");
  if (sameFile(output_.identity(), candidate)) throw Failure(FailureKind::alreadyOpen, "the same file as the output");
  if (sameFile(log_.identity(), candidate)) throw Failure(FailureKind::alreadyOpen, "the same file as the log");
}

// Shows the error and its question, the cause told beside the screen. Keys
// typed ahead are answers too.
bool Program::recoverAndRestart(const char* detail) {
  // Set first, so that a failure while the question is shown is reported as one during recovery.
  recovery_ = Recovery::active;
  console_.selectSlot(text::slotError);
  console_.keepAfterExit(text::errorMessage);
  console_.tellCause(causeOf(detail));
  console_.writeLine(text::errorMessage);
  console_.writeLine(text::errorQuestion);
  state_.answer.clear();
  while (state_.answer.empty()) state_.answer = platform_.keyboard.waitKey();
  // Only a lone N or n ends the run; any other answer, such as "y", starts a new attempt.
  if (state_.answer == "N" || state_.answer == "n") {
    recovery_ = Recovery::ending;
    return false;
  }
  recovery_ = Recovery::armed;
  return true;
}

std::string Program::causeOf(std::string_view detail) const {
  FailedStep step;
  if (!screenFailed_) step.subject = subject_;
  step.line = screenFailed_ ? 0 : failedLine_;
  // An output that failed names the first line it lacks, which comes before
  // the line reached when its failure was told. Lines started only once
  // the output was opened afresh, so what it kept is this attempt's.
  const std::optional<std::int64_t> kept = output_.lastLineKept();
  if (step.line > 0 && kept) step.line = *kept + 1;
  step.detail = detail;
  step.lineFeedsAlone = step.line > 0 && detail == InputReader::lineTooLong && readLineFeedsAlone();
  // The hint is given only while the input is not open, when the name itself may be what went
  // wrong.
  step.commandLineTakenWhole = nameFromCommandLine_ && !input_.isOpen() && readsAsSeveralWords(commandLine_);
  step.metLeftOpenFile = metLeftOpenFile_ && !screenFailed_;
  step.metWrittenFile = metWrittenFile_;
  const bool open[] = {input_.isOpen(), output_.isOpen(), log_.isOpen()};
  for (std::size_t channel = 0; channel < openedNames_.size(); ++channel) {
    if (open[channel]) step.stillOpen.push_back(openedNames_[channel]);
  }
  return failureCause(step);
}

void Program::started(std::int64_t inputLength) {
  const std::string_view name = state_.inputName;
  writeStartLine(console_, name.substr(0, name.size() - kTxtEnding.size()), inputLength, NameGlyphs::utf8);
}

void Program::converted(std::int64_t outputSize) { console_.keepAfterExit(writeDoneLine(console_, outputSize)); }

// If closing the output throws, the log is still open; the handlers in endWithChannelsClosed then
// finish through closeChannelsQuietly.
void Program::closeChannels() {
  input_.close();
  output_.close();
  log_.close();
}

// May follow a closeChannels that stopped halfway: an output channel without a file returns at
// once from close.
void Program::closeChannelsQuietly() noexcept {
  input_.close();
  output_.closeAfterFailure();
  log_.closeAfterFailure();
}

// The given status holds only if closing and the last flush succeed; otherwise the fatal or break
// status replaces it.
int Program::endWithChannelsClosed(int status) {
  recovery_ = Recovery::ending;
  try {
    closeChannels();
    console_.flush();
  } catch (const Failure& failure) {
    return fatalReport(failure.what());
  } catch (const BreakRequest& request) {
    // The screen went with a break (a hang-up) while the files were closing.
    closeChannelsQuietly();
    return exitStatus::breakBase + request.signalNumber();
  }
  return status;
}

// The report goes out before the channels are closed, and by reportFatal if the console throws.
int Program::fatalReport(std::string_view cause) noexcept {
  std::string report(text::fatalStart);
  report += recoveryMoment();
  report += text::fatalCauseStart;
  report += cause;
  report += text::fatalEnd;
  try {
    console_.keepAfterExit(report);
    console_.selectSlot(text::slotError);
    console_.writeLine(report);
    console_.flush();
  } catch (const std::exception&) {
    console_.reportFatal(report);
  }
  closeChannelsQuietly();
  // Waits only at a terminal, where someone can read the report.
  if (platform_.keyboard.isTerminal()) {
    try {
      platform_.keyboard.waitKey();
    } catch (const std::exception&) {
      // Leaving anyway.
    }
  }
  return exitStatus::fatal;
}

// Where the program stood when a failure could not be recovered from.
std::string_view Program::recoveryMoment() const {
  switch (recovery_) {
    case Recovery::notInstalled: return text::fatalAtStartUp;
    case Recovery::active: return text::fatalWhileRecovering;
    case Recovery::ending: return text::fatalWhileClosing;
    // Still armed when an attempt threw something its own handlers do not take; the report then
    // names no moment.
    case Recovery::armed: break;
  }
  return "";
}

// Zero means no break is pending; any other value is the signal number, which run adds to
// breakBase.
void Program::checkForBreak() const {
  if (const int signal = platform_.interrupts.pendingBreak()) throw BreakRequest(signal);
}

}  // namespace

int runProgram(Platform& platform, std::string_view commandTail) {
  chooseFileWriting(platform.cores);  // before the first file is opened
  Program program(platform, commandTail);
  return program.run();
}

}  // namespace vel2lis
