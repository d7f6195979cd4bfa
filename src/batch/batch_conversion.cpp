#include "batch/batch_conversion.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "convert/channels.hpp"
#include "convert/document_conversion.hpp"
#include "platform/cp437.hpp"
#include "base/failure.hpp"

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

// Each byte's glyph in UTF-8 (printable ASCII as itself) in a slot of four
// bytes, so that a message's text is converted by one copy of four bytes
// for every byte, with no test of what the byte is.
struct GlyphSlots {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<unsigned char, 256> lengths{};
  GlyphSlots() {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::string_view glyph = cp437Glyph(static_cast<unsigned char>(byte));
      std::copy(glyph.begin(), glyph.end(), bytes[byte].begin());
      lengths[byte] = static_cast<unsigned char>(glyph.size());
    }
  }
};

// Made at first use: the glyphs' own table is another file's, made at
// start-up in an order of its own.
const GlyphSlots& glyphSlots() {
  static const GlyphSlots slots;
  return slots;
}

// The bytes of eight that are not printable ASCII (0x20 to 0x7E), bit 7 of
// each: bit 7 set, or the lower seven bits below 0x20 (adding 0x60 leaves
// bit 7 clear) or 0x7F (adding 1 sets bit 7); the sums never carry into
// the next byte.
std::uint64_t notPrintable(std::uint64_t word) noexcept {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low = word & ~kHigh;
  return ~((low + kOnes * 0x60) & ~(low + kOnes) & ~word) & kHigh;
}

// Writes the glyph of one byte, and up to three bytes of scratch after it.
char* writeGlyph(char* out, unsigned char byte) noexcept {
  const GlyphSlots& slots = glyphSlots();
  std::memcpy(out, slots.bytes[byte].data(), 4);
  return out + slots.lengths[byte];
}

// Writes the glyphs of bytes, at most three bytes each, and may write up to
// three bytes of scratch past their end (an eight-byte copy is made only
// where eight bytes of input remain, each giving a glyph). Gives the end of
// the glyphs. Runs of printable ASCII, most of a message, go eight bytes at
// a time up to the first byte that needs its glyph.
char* writeGlyphs(char* out, std::string_view bytes) noexcept {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    std::memcpy(out, at, 8);
    const std::uint64_t others = notPrintable(word);
    const auto plain = others == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(others)) / 8;
    out += plain;
    at += plain;
    if (plain < 8) out = writeGlyph(out, static_cast<unsigned char>(*at++));
  }
  while (at < end) out = writeGlyph(out, static_cast<unsigned char>(*at++));
  return out;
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
        progress_(progress) {}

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
  void composeLogMessage(std::string& into, std::int64_t lineNumber, std::string_view logLine) const override {
    appendMessage(into, lineNumber, logLine, {});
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
    appendMessage(messages_, line_, text, label);
    if (messages_.size() >= kMessageRun) passMessages();
  }
  // A document of many codes has as many messages as log lines: each is
  // written in place, into room for its longest form (and the scratch bytes
  // of its glyphs), then cut to size.
  void appendMessage(std::string& into, std::int64_t line, std::string_view text, std::string_view label) const {
    const std::size_t start = into.size();
    const std::string& name = document_.displayName;
    into.resize(start + name.size() + 24 + label.size() + 3 * text.size() + 2);
    char* out = std::copy(name.begin(), name.end(), into.data() + start);
    *out++ = ':';
    if (line > 0) {
      out = std::to_chars(out, out + 24, line).ptr;
      *out++ = ':';
    }
    *out++ = ' ';
    out = std::copy(label.begin(), label.end(), out);
    out = writeGlyphs(out, text);
    *out++ = '\n';
    into.resize(static_cast<std::size_t>(out - into.data()));
  }

 public:
  // Hands on the messages put together so far.
  void passMessages() {
    if (messages_.empty()) return;
    report_.message(messages_);
    messages_.clear();
  }

 private:
  static constexpr std::size_t kMessageRun = 16 * 1024;

  const BatchDocument& document_;
  const Interrupts& interrupts_;
  const BatchSettings& settings_;
  DocumentReport& report_;
  BatchResult& result_;
  std::atomic<std::int64_t>* progress_;
  std::int64_t counted_ = 0;  // of this document, into progress_
  std::int64_t line_ = 0;
  std::string messages_;
};

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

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

std::string visibleName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0u;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // a C1 control in UTF-8
      appendEscape(shown, byte);
      appendEscape(shown, static_cast<unsigned char>(next));
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      appendEscape(shown, byte);
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

BatchResult convertForBatch(FileSystem& files, const BatchDocument& document, std::unique_ptr<OutputFile> output,
                            Clock& clock, const Interrupts& interrupts, const BatchSettings& settings,
                            DocumentReport& report, std::atomic<std::int64_t>* progress) {
  BatchResult result;
  BatchRun run(document, interrupts, settings, report, result, progress);
  run.state.inputName = document.titleName;
  run.output.attach(std::move(output));
  run.log.attach(std::make_unique<ReportedLogFile>(report));
  try {
    run.input.openInput(files, document.inputPath);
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
    run.reportFailure("out of memory");
  }
  run.settleProgress();
  run.passMessages();
  const InputReader::LineEndsSeen seen = run.input.lineEndsSeen();
  if (!settings.lineFeeds && seen.bareText && seen.lineFeed && !seen.carriageReturn) {
    report.message(document.displayName +
                   ": warning: lines end with LF alone; the format reads them as one line. "
                   "Give --lf to end lines at LF, or convert the line ends to CR LF\n");
  }
  run.input.close();
  run.output.closeAfterFailure();
  run.log.closeAfterFailure();
  return result;
}

}  // namespace vel2lis
