#include "web/page_conversion.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "convert/utf8_log.hpp"
#include "convert/banner.hpp"
#include "convert/channels.hpp"
#include "convert/console_lines.hpp"
#include "convert/document_conversion.hpp"
#include "convert/messages.hpp"
#include "convert/output_name.hpp"
#include "convert/text_forms.hpp"
#include "convert/notice.hpp"
#include "input/calculator_table.hpp"
#include "input/input_reader.hpp"
#include "platform/web/page_files.hpp"
#include "translate/notice_texts.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

// Progress is told after at least this many bytes more.
constexpr std::int64_t kProgressStep = 256 * 1024;

// The log as the conversion writes it, in code page 437, stored in UTF-8:
// its size is the one the conversion wrote, the stored one the output's.
class Utf8LogFile final : public OutputFile {
 public:
  Utf8LogFile(PageOutput& log, Utf8LogText& text, std::int64_t& written) noexcept
      : log_(log), text_(text), written_(written) {}
  void write(std::string_view bytes) override {
    log_.append(text_.converted(bytes));
    written_ += static_cast<std::int64_t>(bytes.size());
  }
  std::int64_t size() const noexcept override { return written_; }
  void close() override {}

 private:
  PageOutput& log_;
  Utf8LogText& text_;
  std::int64_t& written_;
};

// The document's log, shared by its conversions, stored as the options ask.
class PageLog {
 public:
  PageLog(int fileIndex, const PieceHandOff& handOff, const PageOptions& options)
      : output(fileIndex, handOff), inUtf8_(options.logInUtf8) {}

  PageOutput output;

  std::unique_ptr<OutputFile> file() {
    if (!inUtf8_) return output.file();
    return std::make_unique<Utf8LogFile>(output, text_, written_);
  }
  void finish() {
    if (inUtf8_) output.append(text_.finish());
    output.finish();
  }

 private:
  bool inUtf8_;
  Utf8LogText text_;
  std::int64_t written_ = 0;
};

// What one conversion (the document, or one variable of a group) needs.
struct Conversion {
  std::string givenName;  // as a failure's cause calls it
  std::string titleName;  // as the title line and the log call it
  std::string shownName;  // as the console's start line calls it
  std::string outputName;
  std::optional<CalculatorVariable> variable;
};

class PageRun final : public TranslationTarget, public DocumentEvents {
 public:
  PageRun(Console& console, const PageProgress& progress, std::int64_t& bytesRead)
      : TranslationTarget(output), console_(console), progress_(progress), bytesRead_(bytesRead) {}

  OutputChannel output;
  OutputChannel log;
  InputReader input;
  ConversionState state;
  std::string_view shownName;
  std::int64_t currentLineNumber = 0;  // the line being converted, from 1; 0 before the first

  void writeLogLine(std::string_view line) override { log.writeLine(line); }
  TextSink* logLinesSink() override { return &log; }
  void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) override {
    vel2lis::showNotice(console_, slot, text, onceFlag);
  }

  void started(std::int64_t inputLength) override {
    writeStartLine(console_, shownName, inputLength, NameGlyphs::bytes);
  }
  void lineStarting(std::int64_t lineNumber) override {
    currentLineNumber = lineNumber;
    if (lineNumber == 1) return;
    bytesRead_ += static_cast<std::int64_t>(state.currentLine.size()) + 1;
    if (progress_ && bytesRead_ >= toldAt_ + kProgressStep) {
      toldAt_ = bytesRead_;
      progress_(bytesRead_);
    }
  }
  void converted(std::int64_t outputSize) override { writeDoneLine(console_, outputSize); }

 private:
  Console& console_;
  const PageProgress& progress_;
  std::int64_t& bytesRead_;
  std::int64_t toldAt_ = 0;
};

void showBanner(Console& console) {
  setSlotColours(console);
  console.clearScreen();
  drawBanner(console);
}

// "NAME:LINE: ", as the batch program places its messages.
std::string placeOf(const Conversion& conversion, std::int64_t line) {
  std::string place = conversion.givenName + ":";
  if (line > 0) place += std::to_string(line) + ":";
  return place + " ";
}

void showFailure(PageResult& result, std::string cause) {
  result.screen.selectSlot(text::slotError);
  result.screen.writeLine(text::errorMessage);
  if (result.cause.empty()) result.cause = std::move(cause);
  result.converted = false;
}

// The texts a document holds: itself, or the text variables of a group
// (with the reason a variable or the whole group cannot be converted).
struct Plan {
  std::vector<Conversion> conversions;
  std::vector<std::string> refusals;
};

// The document as the calculator table reader takes it.
class DocumentSource final : public ByteSource {
 public:
  explicit DocumentSource(DocumentBytes& document) noexcept : document_(document) {}
  std::int64_t size() override { return document_.size(); }
  std::size_t readAt(std::int64_t offset, char* into, std::size_t count) override {
    return document_.readAt(offset, into, count);
  }

 private:
  DocumentBytes& document_;
};

Plan planFor(std::string_view name, DocumentBytes& document) {
  Plan plan;
  DocumentSource source(document);
  const CalculatorTable table = readCalculatorTable(source);
  const bool choose = table.content == CalculatorContent::group || table.content == CalculatorContent::oneOtherVariable;
  if (!choose) {
    const std::string title = visibleName(commandLineName(name));
    const std::string output = *outputNameFor(name);
    // The interactive program refuses it too: both would be one file there.
    if (commandLineName(output) == "LOG.TXT") {
      plan.refusals.push_back(visibleName(name) + ": the output " + visibleName(output) +
                              " is the same file as the log");
      return plan;
    }
    plan.conversions.push_back(
        {visibleName(name), title, title.substr(0, title.size() - kTxtEnding.size()), output, std::nullopt});
    return plan;
  }
  for (const CalculatorVariable& variable : table.variables) {
    const std::string given = std::string(name) + ":" + variable.folder + "\\" + variable.name;
    if (!variable.isText()) continue;
    if (!isConverted(table, variable)) {
      plan.refusals.push_back(visibleName(given) + ": inconsistent variable: " + variable.problem);
      continue;
    }
    const std::string title = visibleName(commandLineName(given));
    plan.conversions.push_back(
        {visibleName(given), title, title, variable.folder + "/" + variable.name + std::string(kTxtEnding), variable});
  }
  if (plan.conversions.empty() && plan.refusals.empty()) {
    const std::size_t count = table.variables.size();
    plan.refusals.push_back(visibleName(name) + ": holds no text variable (" + std::to_string(count) +
                            (count == 1 ? " variable of another type)" : " variables of other types)"));
  }
  return plan;
}

}  // namespace

// One text of the document after the other, each into its own output
// file; the log's records go on after the ones before. Failures are shown
// and kept, never thrown.
struct PageConversion::Work {
  Work(std::string_view documentName, DocumentBytes& document, const PageOptions& chosen, Clock& pageClock,
       PageProgress told, PieceHandOff handedOff)
      : name(documentName),
        options(chosen),
        clock(pageClock),
        progress(std::move(told)),
        handOff(std::move(handedOff)),
        files(documentName, document) {}

  std::string name;
  PageOptions options;
  Clock& clock;
  PageProgress progress;
  PieceHandOff handOff;
  PageFiles files;
  PageResult result;
  Plan plan;
  std::unique_ptr<PageLog> log;
  std::size_t next = 0;  // the text to begin next
  std::int64_t bytesRead = 0;
  // The text under way, if any.
  std::unique_ptr<PageRun> run;
  std::unique_ptr<PageOutput> output;
  std::int64_t nextLineNumber = 1;
  bool done = false;

  DocumentChannels channels() { return {run->input, run->output, run->log}; }

  // Runs a step of the text under way; a failure ends it.
  template <typename Step>
  void guarded(Step step) {
    const Conversion& conversion = plan.conversions[next - 1];
    try {
      step();
      return;
    } catch (const Failure& failure) {
      showFailure(result, placeOf(conversion, run->currentLineNumber) + failure.detail());
    } catch (const std::bad_alloc&) {
      showFailure(result, placeOf(conversion, run->currentLineNumber) + "out of memory");
    }
    endText(false);
  }

  void beginText() {
    const Conversion& conversion = plan.conversions[next++];
    run = std::make_unique<PageRun>(result.screen, progress, bytesRead);
    output = std::make_unique<PageOutput>(static_cast<int>(result.files.size()), handOff);
    run->state.inputName = conversion.titleName;
    run->shownName = conversion.shownName;
    run->output.attach(output->file());
    run->log.attach(log->file());
    nextLineNumber = 1;
    guarded([&] {
      run->input.openInput(files, name);
      run->input.endLinesAtLineFeeds(options.lineFeeds);
      if (conversion.variable) run->input.chooseVariable(*conversion.variable);
      beginDocument(run->state, channels(), clock, *run);
    });
  }

  void continueText(std::int64_t lineBytes) {
    guarded([&] {
      nextLineNumber = continueLines(run->state, run->input, *run, *run, nextLineNumber, lineBytes).nextLineNumber;
      if (!run->input.atEndOfInput()) return;
      endDocument(run->state, channels(), clock, *run);
      endText(true);
    });
  }

  void endText(bool complete) {
    run->input.close();
    run->output.closeAfterFailure();
    run->log.closeAfterFailure();
    output->finish();
    result.files.push_back({plan.conversions[next - 1].outputName, output->takeKeptBytes(), output->size(), complete});
    run.reset();
    output.reset();
    if (next < plan.conversions.size()) return;
    log->finish();
    result.files.push_back({"LOG.TXT", log->output.takeKeptBytes(), log->output.size(), true});
    done = true;
  }
};

PageConversion::PageConversion(std::string_view name, DocumentBytes& document, const PageOptions& options, Clock& clock,
                               PageProgress progress, PieceHandOff handOff)
    : work_(std::make_unique<Work>(name, document, options, clock, std::move(progress), std::move(handOff))) {
  PageResult& result = work_->result;
  showBanner(result.screen);
  // A page's file has a bare name; should it hold a "/", the name begins
  // after it (npos + 1 being 0).
  if (const std::optional<std::string_view> refusal = refusedInputName(name, name.rfind('/') + 1)) {
    if (endsWithTxt(name)) result.screen.writeLine(text::refuseTxt);
    showFailure(result, visibleName(name) + ": " + std::string(*refusal));
    work_->done = true;
    return;
  }
  work_->plan = planFor(name, document);
  result.converted = work_->plan.refusals.empty();
  for (const std::string& refusal : work_->plan.refusals) showFailure(result, refusal);
  const std::size_t texts = work_->plan.conversions.size();
  work_->done = texts == 0;
  if (texts > 0) work_->log = std::make_unique<PageLog>(static_cast<int>(texts), work_->handOff, options);
}

PageConversion::~PageConversion() = default;

bool PageConversion::step(std::int64_t lineBytes) {
  Work& work = *work_;
  if (work.done) return true;
  if (work.run) {
    work.continueText(lineBytes);
  } else {
    work.beginText();
  }
  return work.done;
}

PageResult PageConversion::takeResult() { return std::move(work_->result); }

PageResult convertOnPage(std::string_view name, DocumentBytes& document, const PageOptions& options, Clock& clock,
                         const PageProgress& progress, const PieceHandOff& handOff) {
  PageConversion conversion(name, document, options, clock, progress, handOff);
  while (!conversion.step(INT64_MAX)) {
  }
  return conversion.takeResult();
}

}  // namespace vel2lis
