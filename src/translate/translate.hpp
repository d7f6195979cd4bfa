// Markup translation: one line of Vellumix text into Lisorama tokens.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_scan.hpp"
#include "base/slotted_line.hpp"
#include "base/text_sink.hpp"
#include "translate/translation_state.hpp"

namespace vel2lis {

// Where translation sends its results: the output channel, the log channel
// and the console's notices.
class TranslationTarget {
 public:
  // The output channel need not be built yet; it is first written to by translation.
  explicit TranslationTarget(TextSink& output) : output_(output) {}
  // A target whose output sink keeps all its text in one buffer, which
  // notes where the digit of each style switch token stands there.
  TranslationTarget(TextSink& output, std::vector<std::size_t>& styleSwitchDigits)
      : output_(output), styleSwitchDigits_(&styleSwitchDigits) {}
  TranslationTarget(const TranslationTarget&) = delete;
  TranslationTarget& operator=(const TranslationTarget&) = delete;
  virtual ~TranslationTarget() = default;

  TextSink& outputChannel() const { return output_; }
  void writeOutput(std::string_view bytes) { output_.write(bytes); }
  virtual void writeLogLine(std::string_view text) = 0;
  // Where log lines may go as bytes, each followed by lineEnd, when the
  // target does nothing with them but write them there and, if it shows
  // log messages, show those; none otherwise.
  virtual TextSink* logLinesSink() { return nullptr; }
  // A target that also shows each log line as a message naming its line
  // (and gives a logLinesSink) lets the threads that translate pieces of a
  // document put the messages together: composeLogMessage appends one to
  // into, from any thread at once, and showLogMessages takes runs of them
  // in document order. writeLogLine does both on its own.
  virtual bool showsLogMessages() const { return false; }
  virtual void composeLogMessage(std::string& /*into*/, std::int64_t /*lineNumber*/,
                                 std::string_view /*logLine*/) const {}
  virtual void showLogMessages(std::string_view /*messages*/) {}
  // Selects the slot; shows the text unless the once-flag is already set.
  // The text is one of translation's constants, which stay as they are
  // while the program runs: it may be kept without a copy.
  virtual void showNotice(int slot, std::string_view text, std::int32_t* onceFlag) = 0;
  // A target with no screen, whose showNotice does nothing but set the
  // once-flag: the threads that translate pieces of a document then only
  // note which flags their notices have.
  virtual bool showsNotices() const { return true; }
  // A target that shows notices as code page 437 glyphs in UTF-8 may take
  // those with no once-flag with their glyphs encoded beforehand, by the
  // threads that translate pieces of a document.
  virtual bool takesEncodedNotices() const { return false; }
  virtual void showEncodedNotice(int slot, std::string_view text, std::string_view /*glyphs*/) {
    showNotice(slot, text, nullptr);
  }
  // A run of them, shown as each in turn would be.
  virtual void showEncodedNotices(std::span<const SlottedLine> notices) {
    for (const SlottedLine& notice : notices) showEncodedNotice(notice.slot, notice.text, notice.glyphs);
  }

  // A target that takes a piece of a document without knowing the style
  // toggle in force at its start notes where the digit of every style
  // switch token stands in its output, to correct it later.
  bool notesStyleSwitches() const noexcept { return styleSwitchDigits_ != nullptr; }
  std::vector<std::size_t>& styleSwitchDigits() const noexcept { return *styleSwitchDigits_; }
  void writeStyleSwitch(std::string_view token) {
    writeOutput(token);  // first: a digit noted is always in the output
    if (styleSwitchDigits_ != nullptr) styleSwitchDigits_->push_back(output_.buffered() - 1);
  }

 private:
  TextSink& output_;
  std::vector<std::size_t>* const styleSwitchDigits_ = nullptr;
};

// What a code handler leaves for the line scan to do.
enum class Outcome { writeToken, writeNothing };

inline constexpr std::string_view lineEnd = "\r\n";

// Translates currentLine from position on and writes the line end.
void translateLine(TranslationState& state, TranslationTarget& target);
// The same with the window masks of a given form, which the processor must
// have (processorHas); translateLine uses the best one.
void translateLineWith(SimdForm form, TranslationState& state, TranslationTarget& target);
// Called with position on a "#".
Outcome translateHashCode(TranslationState& state, TranslationTarget& target);
// Called with position on an "&" at position 1 or 2.
Outcome translateAmpersandCode(TranslationState& state, TranslationTarget& target);

// Shows and logs "Code de format" with the introducer and code letter; the
// introducer stays in the text and the code letter is translated after it.
Outcome reportUnrecognisedCode(TranslationState& state, TranslationTarget& target, char introducer,
                               std::string_view codeLetter);

// The number in a short text, as the character-code escape reads it.
// Throws Failure (type mismatch) when a type mark does not fit the number.
double readNumber(std::string_view text);
// A sign position (space or "-") followed by the plain decimal digits.
std::string numberText(double value);
// Appends numberText(value) without its sign position.
void appendMagnitudeText(std::string& text, double value);

// The piece of a line that starts at a 1-based position: empty when the
// start lies beyond the end, cut short where the line ends.
inline std::string_view piece(std::string_view line, std::int32_t start, std::int32_t length) {
  const auto from = static_cast<std::size_t>(start - 1);
  if (start < 1 || from >= line.size()) return {};
  return line.substr(from, static_cast<std::size_t>(length));
}

}  // namespace vel2lis
