/*
 * Converts one document into an output file handed in by the caller and returns its sizes,
 * messages and log in a result. A run object joins the channels and conversion state, and receives
 * the translator's log lines and the progress events as callbacks. Failures and breaks end as
 * fields of the result, so one bad document need not stop the others.
 */
#include "driver/batch_conversion.hpp"

#include "driver/channels.hpp"
#include "driver/document_conversion.hpp"
#include "platform/console.hpp"
#include "platform/failure.hpp"

namespace vel2lis {

namespace {

class BatchRun final : public TranslationTarget, public DocumentEvents {
 public:
  BatchRun(const BatchDocument& document, const Interrupts& interrupts, const BatchSettings& settings,
           BatchResult& result, std::atomic<std::int64_t>* progress)
      : TranslationTarget(output),
        document_(document),
        interrupts_(interrupts),
        settings_(settings),
        result_(result),
        progress_(progress) {}

  // The base class gets a reference to this member before it is constructed, so its constructor
  // may keep the reference but not use the channel.
  OutputChannel output;
  OutputChannel log;
  InputReader input;
  ConversionState state;

  void writeLogLine(std::string_view text) override {
    log.writeLine(text);
    if (settings_.warnings) report(text);
  }
  // No screen: a notice only marks itself as shown.
  void showNotice(int, std::string_view, std::int32_t* onceFlag) override {
    if (onceFlag != nullptr) *onceFlag = 1;
  }

  void started(std::int64_t inputLength) override { result_.bytesIn = inputLength; }
  void lineStarting(std::int64_t lineNumber) override {
    if (progress_ != nullptr && lineNumber > 1) *progress_ += static_cast<std::int64_t>(state.currentLine.size()) + 1;
    line_ = lineNumber;
    // The throw unwinds the conversion to convertForBatch, so a break takes effect at the start of
    // a line.
    if (const int signal = interrupts_.pendingBreak()) throw BreakRequest(signal);
  }
  void converted(std::int64_t outputSize) override { result_.bytesOut = outputSize; }

  void reportFailure(std::string_view cause) { report(cause, "error: "); }

 private:
  void report(std::string_view text, std::string_view label = {}) {
    std::string& out = result_.messages;
    out += document_.displayName;
    out += ':';
    if (line_ > 0) {
      out += std::to_string(line_);
      out += ':';
    }
    out += ' ';
    out += label;
    out += cp437ToUtf8(text);
    out += '\n';
  }

  const BatchDocument& document_;
  const Interrupts& interrupts_;
  const BatchSettings& settings_;
  BatchResult& result_;
  std::atomic<std::int64_t>* progress_;
  std::int64_t line_ = 0;
};

}  // namespace

std::string cp437ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  // Without the cast, bytes from 128 up would be negative where char is signed.
  for (const char byte : text) utf8 += cp437Glyph(static_cast<unsigned char>(byte));
  return utf8;
}

BatchResult convertForBatch(FileSystem& files, const BatchDocument& document, std::unique_ptr<OutputFile> output,
                            Clock& clock, const Interrupts& interrupts, const BatchSettings& settings,
                            std::atomic<std::int64_t>* progress) {
  // Declared before run, which refers to it and whose log channel writes into result.log, so that
  // it is destroyed later.
  BatchResult result;
  BatchRun run(document, interrupts, settings, result, progress);
  run.state.inputName = document.titleName;
  run.output.attach(std::move(output), "output");
  // The log of one document is kept until the program writes it in turn.
  run.log.attach(std::make_unique<StringOutputFile>(result.log), "log");
  try {
    run.input.openInput(files, document.inputPath);
    if (document.variable) run.input.chooseVariable(*document.variable);
    convertDocument(run.state, DocumentChannels{run.input, run.output, run.log}, run, clock, run);
    result.converted = true;
  } catch (const Failure& failure) {
    run.reportFailure(failure.detail());
  } catch (const BreakRequest& request) {
    result.interrupted = true;
    result.breakSignal = request.signalNumber();
  } catch (const std::bad_alloc&) {
    run.reportFailure("out of memory");
  }
  // Reached after success as well as after the exceptions caught above.
  run.input.close();
  run.output.closeAfterFailure();
  run.log.closeAfterFailure();
  return result;
}

}  // namespace vel2lis
