#include "batch/batch_conversion.hpp"

#include <atomic>
#include <cstdint>

#include "base/failure.hpp"
#include "batch/batch_messages.hpp"
#include "convert/channels.hpp"
#include "convert/shared_out_conversion.hpp"
#include "convert/text_forms.hpp"
#include "platform/system.hpp"

namespace vel2lis {

namespace {

// The log channel's file: its bytes go to the report as they are written.
class ReportedLogFile final : public OutputFile {
 public:
  explicit ReportedLogFile(DocumentReport& report) : report_(report) {}
  void write(std::string_view bytes) override {
    report_.logRecords(bytes);
    size_ += static_cast<std::int64_t>(bytes.size());
  }
  std::int64_t size() const noexcept override { return size_; }
  void close() override {}

 private:
  DocumentReport& report_;
  std::int64_t size_ = 0;
};

// From 1: 0 is no document's.
std::uint64_t nextDocumentNumber() noexcept {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

class BatchRun final : public TranslationTarget, public DocumentEvents {
 public:
  BatchRun(const BatchDocument& document, const Interrupts& interrupts, const BatchSettings& settings,
           DocumentReport& report, BatchResult& result, std::atomic<std::int64_t>* progress)
      : TranslationTarget(output),
        document_(document),
        interrupts_(interrupts),
        settings_(settings),
        report_(report),
        result_(result),
        progress_(progress),
        messageLines_(document.displayName) {}

  OutputChannel output;
  OutputChannel log;
  InputReader input;
  ConversionState state;

  void writeLogLine(std::string_view text) override {
    log.writeLine(text);
    if (settings_.warnings) report(text);
  }
  TextSink* logLinesSink() override { return &log; }
  bool showsLogMessages() const override { return settings_.warnings; }
  // From the threads that translate pieces of a document, each with lines
  // of its own, told which document they are for.
  void composeLogMessage(std::string& into, std::int64_t lineNumber, std::string_view logLine) const override {
    thread_local MessageLines lines;
    lines.forDocument(number_, document_.displayName);
    lines.append(into, lineNumber, {}, logLine);
  }
  void showLogMessages(std::string_view messages) override {
    passMessages();
    report_.message(messages);
  }
  // No screen: a notice only marks itself as shown.
  void showNotice(int, std::string_view, std::int32_t* onceFlag) override {
    if (onceFlag != nullptr) *onceFlag = 1;
  }
  bool showsNotices() const override { return false; }

  void started(std::int64_t inputLength) override { result_.bytesIn = inputLength; }
  void lineStarting(std::int64_t lineNumber) override {
    if (progress_ != nullptr && lineNumber > 1) countRead(static_cast<std::int64_t>(state.currentLine.size()) + 1);
    line_ = lineNumber;
    if (const int signal = interrupts_.pendingBreak()) throw BreakRequest(signal);
  }
  void converted(std::int64_t outputSize) override { result_.bytesOut = outputSize; }
  // A document done counts whole on the bar, failed or not, so that the
  // bar never stands at 100 % with bytes left.
  void settleProgress() {
    if (progress_ != nullptr && document_.progressBytes > counted_) countRead(document_.progressBytes - counted_);
  }

  void reportFailure(std::string_view cause) { report(cause, "error: "); }

  // An output that failed is cut back to its whole document lines and
  // names the first line it lacks, not the line the conversion had reached
  // when the failure was told.
  void failedAfterLastLineKept() {
    if (const std::optional<std::int64_t> kept = output.lastLineKept()) line_ = *kept + 1;
  }

 private:
  void countRead(std::int64_t bytes) {
    counted_ += bytes;
    *progress_ += bytes;
  }
  // A document may hold millions of logged codes: their messages are put
  // together in storage kept from one to the next and handed on in runs.
  void report(std::string_view text, std::string_view label = {}) {
    messageLines_.append(messages_, line_, label, text);
    if (messages_.size() >= kMessageRun) passMessages();
  }

 public:
  // Hands on the messages put together so far.
  void passMessages() {
    if (messages_.empty()) return;
    report_.message(messages_.text());
    messages_.cutTo(0);
  }

 private:
  static constexpr std::size_t kMessageRun = 64 * 1024;

  const BatchDocument& document_;
  const Interrupts& interrupts_;
  const BatchSettings& settings_;
  DocumentReport& report_;
  BatchResult& result_;
  std::atomic<std::int64_t>* progress_;
  std::int64_t counted_ = 0;  // of this document, into progress_
  std::int64_t line_ = 0;
  const std::uint64_t number_ = nextDocumentNumber();
  MessageLines messageLines_;
  MessageRun messages_;
};

// A number read after "#" or "#C" that its type mark refuses, told with the
// code as it stands in the line (position is still on its "#").
std::string typeMarkMismatch(const TranslationState& state) {
  const std::string_view code = piece(state.currentLine, state.position, 2);
  if (code != "#C") {
    return std::string(code) +
           ": the code letter is read as a number, and \"%\" alone is a type mark with no "
           "number before it (write ## for a # sign)";
  }
  const std::string number(piece(state.currentLine, state.position + 2, 3));
  const bool shortMark = number.find('%') != std::string::npos;
  return "#C" + number + ": the character code \"" + number + "\" has the type mark \"" + (shortMark ? "%" : "&") +
         "\", which asks for a whole number from " + (shortMark ? "-32768 to 32767" : "-2147483648 to 2147483647");
}

}  // namespace

std::string visiblePath(std::string_view path) { return visibleName(shownPath(path)); }

BatchResult convertForBatch(FileSystem& files, const BatchDocument& document, std::unique_ptr<OutputFile> output,
                            Clock& clock, const Interrupts& interrupts, const BatchSettings& settings,
                            DocumentReport& report, std::atomic<std::int64_t>* progress) {
  BatchResult result;
  BatchRun run(document, interrupts, settings, report, result, progress);
  run.state.inputName = document.titleName;
  run.output.attach(std::move(output));
  run.log.attach(std::make_unique<ReportedLogFile>(report));
  try {
    if (document.held) {
      run.input.adoptInput(heldInputFile(document.held), FileIdentity{{}, document.held->key});
    } else {
      run.input.openInput(files, document.inputPath);
    }
    run.input.endLinesAtLineFeeds(settings.lineFeeds);
    if (document.variable) run.input.chooseVariable(*document.variable);
    convertDocument(run.state, DocumentChannels{run.input, run.output, run.log}, run, clock, run, settings.cores);
    result.converted = true;
  } catch (const Failure& failure) {
    run.failedAfterLastLineKept();
    run.reportFailure(failure.kind() == FailureKind::typeMismatch ? typeMarkMismatch(run.state) : failure.detail());
  } catch (const BreakRequest& request) {
    result.interrupted = true;
    result.breakSignal = request.signalNumber();
  } catch (const std::bad_alloc&) {
    result.outOfMemory = true;
    if (!settings.triedAgainOnShortage) run.reportFailure("out of memory");
  }
  run.settleProgress();
  run.passMessages();
  const InputReader::LineEndsSeen seen = run.input.lineEndsSeen();
  const bool triedAgain = result.outOfMemory && settings.triedAgainOnShortage;
  if (!settings.lineFeeds && seen.bareText && seen.lineFeed && !seen.carriageReturn && !triedAgain) {
    report.message(document.displayName +
                   ": warning: lines end with LF alone; the format reads them as one line. "
                   "Give --lf to end lines at LF, or convert the line ends to CR LF\n");
  }
  if (const std::optional<std::uint8_t> type = run.input.unknownVariableType()) {
    report.message(document.displayName + ": warning: unknown variable " + typeName(*type) + "; read as text\n");
  }
  run.input.close();
  run.output.closeAfterFailure();
  run.log.closeAfterFailure();
  return result;
}

}  // namespace vel2lis
