#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "translate/notice_texts.hpp"
#include "base/byte_scan.hpp"
#include "translate/rule_table.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr char kFormFeed = 0x0C;
constexpr std::string_view kPageBreakToken = "\\p";

using rules::Action;
using rules::FixedToken;
using rules::kCharacterCodeRow;
using rules::kHashAtLineEnd;
using rules::kHashKeys;
using rules::kRules;
using rules::kRulesNotingStyleSwitches;
using rules::RuleBytes;
using rules::RuleEntry;
using rules::RuleTable;

// "Code de format", the introducer, the code letter (none for index 256) and
// " non-reconnu!", put together once for every letter.
struct UnrecognisedCodeLines {
  static constexpr std::size_t kLongest = text::unknownCodeStart.size() + 2 + text::unknownCodeEnd.size();
  std::array<std::array<char, kLongest>, 257> line{};

  constexpr explicit UnrecognisedCodeLines(char introducer) {
    for (std::size_t letter = 0; letter <= 256; ++letter) {
      std::size_t at = 0;
      for (const char c : text::unknownCodeStart) line[letter][at++] = c;
      line[letter][at++] = introducer;
      if (letter < 256) line[letter][at++] = static_cast<char>(letter);
      for (const char c : text::unknownCodeEnd) line[letter][at++] = c;
    }
  }
  constexpr std::string_view of(std::string_view codeLetter) const {
    const std::size_t letter = codeLetter.empty() ? 256 : static_cast<unsigned char>(codeLetter[0]);
    return {line[letter].data(), kLongest - (letter == 256 ? 1 : 0)};
  }
};

constexpr UnrecognisedCodeLines kUnrecognisedHash('#');
constexpr UnrecognisedCodeLines kUnrecognisedAmpersand('&');

void showUnrecognisedCode(TranslationTarget& target, std::string_view line) {
  target.showNotice(text::slotError, line, nullptr);
  target.writeLogLine(line);
}

void convertPageBreak(TranslationState& state, TranslationTarget& target, TextSink& out) {
  target.showNotice(text::slotBookmark, text::bookmarkNotice, &state.bookmarkNoticeShown);
  ++state.bookmarkCount;
  out.write(kPageBreakToken);
}

void writeHandlerResult(TranslationState& state, TextSink& out, Outcome outcome) {
  if (outcome == Outcome::writeToken) out.write(state.token);
}

// The rare forms: form feed, and the codes that the table leaves to the
// handlers. Gives the index after the last byte consumed.
[[gnu::noinline]] std::size_t translateByHandler(TranslationState& state, TranslationTarget& target, TextSink& out,
                                                 std::size_t index) {
  state.position = static_cast<std::int32_t>(index + 1);
  if (state.currentLine[index] == kFormFeed) {
    convertPageBreak(state, target, out);
  } else {
    writeHandlerResult(state, out, translateHashCode(state, target));
  }
  return static_cast<std::size_t>(state.position);
}

// "#" and a letter that is no code, or one of the rare forms.
[[gnu::noinline]] std::size_t translateRare(TranslationState& state, TranslationTarget& target, TextSink& out,
                                            Action action, std::size_t index) {
  if (action != Action::unrecognised) return translateByHandler(state, target, out, index);
  showUnrecognisedCode(target, kUnrecognisedHash.of(state.currentLine.substr(index + 1, 1)));
  out.write("#");
  return index + 1;
}

unsigned digitValue(char c) { return static_cast<unsigned char>(c - '0'); }

// The token for the rule byte at index (0-based), and the bytes it
// consumes; no token where the handlers take over. The escapes and the
// common codes come from the tables with no branch on which one it is
// (such branches follow the text and are mispredicted all the time).
// Flips styleToggle for a style switch.
struct RuleToken {
  const FixedToken* token;
  std::size_t advance;
  Action action;
  bool styleSwitch;
};

template <const RuleTable& Rules>
[[gnu::always_inline]] inline RuleToken ruleTokenAt(std::string_view line, std::size_t index,
                                                    std::int32_t& styleToggle) {
  const char* at = line.data() + index;
  const std::size_t left = line.size() - index;
  const auto byte = static_cast<unsigned char>(at[0]);
  const std::size_t hashKey = left > 1 ? kHashKeys + static_cast<unsigned char>(at[1]) : kHashAtLineEnd;
  const RuleEntry entry = Rules.entry[byte == '#' ? hashKey : byte];
  // The three characters after #C, or a stand-in that is no number where the line is shorter.
  const char* digits = left >= 5 ? at + 2 : "...";
  const unsigned hundreds = digitValue(digits[0]), tens = digitValue(digits[1]), units = digitValue(digits[2]);
  // Not zero for a fixed token or #C and three digits, in one test; the
  // row is then chosen with masks.
  const unsigned digitsRead = (hundreds | tens | units) < 10 ? 1 : 0;
  const unsigned tokenOrCode = static_cast<unsigned>(entry.action) & (1U | (digitsRead << 1));
  const std::size_t codeMask = std::size_t{0} - (tokenOrCode >> 1);
  styleToggle ^= entry.flipsStyle;
  const std::size_t fixedRow = entry.row + static_cast<std::size_t>(styleToggle & entry.flipsStyle);
  const std::size_t codeRow = kCharacterCodeRow + hundreds * 100 + tens * 10 + units;
  const std::size_t row = (fixedRow & ~codeMask) | (codeRow & codeMask);
  return {tokenOrCode != 0 ? &Rules.token[row] : nullptr, entry.advance, entry.action, entry.flipsStyle != 0};
}

// Translates the rule byte at index (0-based); gives the index after the
// last byte it consumed.
template <const RuleTable& Rules>
std::size_t translateRuleByte(TranslationState& state, TranslationTarget& target, TextSink& out, std::size_t index) {
  const RuleToken rule = ruleTokenAt<Rules>(state.currentLine, index, state.styleToggle);
  if (rule.token == nullptr) return translateRare(state, target, out, rule.action, index);
  if (Rules.notesStyleSwitches && rule.styleSwitch) {
    target.writeStyleSwitch(std::string_view(rule.token->padded, rule.token->length));
  } else {
    out.writeShort(rule.token->padded, rule.token->length);
  }
  return index + rule.advance;
}

// The byte at position, by whichever rule it falls under, in the first two
// positions, where an "&" may start a code.
void translateCharacter(TranslationState& state, TranslationTarget& target, TextSink& out) {
  const auto index = static_cast<std::size_t>(state.position - 1);
  const char character = state.currentLine[index];
  if (character == '&' && state.position <= 2) {
    writeHandlerResult(state, out, translateAmpersandCode(state, target));
  } else if (RuleBytes::contains(static_cast<unsigned char>(character))) {
    // One byte here: the table that sends style switches through the target serves every target.
    state.position = static_cast<std::int32_t>(translateRuleByte<kRulesNotingStyleSwitches>(state, target, out, index));
  } else {
    out.write(state.currentLine.substr(index, 1));
  }
}

// The rule bytes among the 64 bytes of the line from index on, one bit each;
// bytes past the end of the line count as plain.
template <class Hits>
[[gnu::always_inline]] inline std::uint64_t ruleBytesFrom(std::string_view line, std::size_t index) {
  const std::size_t left = line.size() - index;
  if (left >= 64) return Hits::of(line.data() + index);
  return Hits::ofTail(line.data() + index, left);
}

// The last bytes of a line, copied out so that nothing past its end is read.
template <class Hits>
std::uint64_t ruleBytesOfCopiedTail(const char* from, std::size_t count) noexcept {
  char tail[64] = {};
  std::memcpy(tail, from, count);
  return Hits::of(tail) & ((std::uint64_t{1} << count) - 1);
}

// A rule byte the tables leave to the handlers, which work on the state and
// the sink themselves: the loop's locals are handed back to them first.
[[gnu::always_inline]] inline std::size_t translateRareFromLoop(TranslationState& state, TranslationTarget& target,
                                                                SinkCursor& out, std::int32_t& styleToggle,
                                                                Action action, std::size_t index) {
  out.park();
  state.styleToggle = styleToggle;
  const std::size_t next = translateRare(state, target, out.sink(), action, index);
  styleToggle = state.styleToggle;
  out.resume();
  return next;
}

// Room for more style switch digits, with the loop's locals handed back
// first, since it may fail.
[[gnu::noinline]] void makeRoomForSwitchDigits(TranslationState& state, SinkCursor& out, std::int32_t styleToggle,
                                               std::vector<std::size_t>& digits) {
  out.park();
  state.styleToggle = styleToggle;
  digits.reserve(std::max<std::size_t>(256, 2 * digits.capacity()));
  out.resume();
}

// A style switch for a target that notes where each one stands: its digit's
// place is noted inline, from the loop's own write position.
[[gnu::always_inline]] inline void noteStyleSwitchFromLoop(TranslationState& state, TranslationTarget& target,
                                                           SinkCursor& out, std::int32_t styleToggle,
                                                           const FixedToken& token) {
  std::vector<std::size_t>& digits = target.styleSwitchDigits();
  if (digits.size() == digits.capacity()) [[unlikely]] {
    makeRoomForSwitchDigits(state, out, styleToggle, digits);
  }
  out.writeShort(token.padded, token.length);
  digits.push_back(out.buffered() - 1);  // cannot fail: there is room
}

// Stands in a branch that is seldom taken, to keep the compiler from making
// it a conditional move: the loop then goes on to the next rule byte as the
// branch is predicted, not after the table lookups its condition waits for.
[[gnu::always_inline]] inline void keepAsBranch() noexcept {
#if defined(__GNUC__) || defined(__clang__)
  asm volatile("");
#endif
}

// From the third position on "&" is plain, so everything between two rule
// bytes is copied in one piece. The line is looked at 64 bytes at a time;
// each rule byte clears its own bit, and a code that consumed a rule byte
// after its own or went past the window puts the window right. The line,
// the write position and the style toggle are kept in locals throughout.
template <class Hits, const RuleTable& Rules>
[[gnu::always_inline]] inline void translateRest(TranslationState& state, TranslationTarget& target, TextSink& sink) {
  const std::string_view line = state.currentLine;
  const std::size_t size = line.size();
  SinkCursor out(sink);
  std::int32_t styleToggle = state.styleToggle;
  std::size_t next = static_cast<std::size_t>(state.position);  // 0-based: the next byte to translate
  std::size_t window = next;
  std::uint64_t hits = window < size ? ruleBytesFrom<Hits>(line, window) : 0;
  for (;;) {
    while (hits == 0) {
      window += 64;
      if (window >= size) {
        if (next < size) out.write(line.substr(next));
        out.write(lineEnd);
        out.park();
        state.styleToggle = styleToggle;
        state.position = static_cast<std::int32_t>((size > next ? size : next) + 1);
        return;
      }
      hits = ruleBytesFrom<Hits>(line, window);
    }
    const std::size_t rule = window + static_cast<std::size_t>(std::countr_zero(hits));
    out.writeRun(line.data() + next, rule - next, size - next);
    const RuleToken token = ruleTokenAt<Rules>(line, rule, styleToggle);
    if (token.token != nullptr) [[likely]] {
      if (Rules.notesStyleSwitches && token.styleSwitch) {
        noteStyleSwitchFromLoop(state, target, out, styleToggle, *token.token);
      } else {
        out.writeShort(token.token->padded, token.token->length);
      }
      next = rule + token.advance;
    } else {
      next = translateRareFromLoop(state, target, out, styleToggle, token.action, rule);
    }
    hits &= hits - 1;
    const std::size_t consumed = next - window;
    if (consumed >= 64 || (hits & ((std::uint64_t{1} << consumed) - 1)) != 0) [[unlikely]] {
      keepAsBranch();
      if (consumed < 64) {
        hits &= ~std::uint64_t{0} << consumed;
      } else {
        window = next;
        hits = window < size ? ruleBytesFrom<Hits>(line, window) : 0;
      }
    }
  }
}

struct PlainHits {
  static std::uint64_t of(const char* p) noexcept { return mask::portable<RuleBytes>(p); }
  static std::uint64_t ofTail(const char* p, std::size_t count) noexcept {
    return ruleBytesOfCopiedTail<PlainHits>(p, count);
  }
};

using TranslateRest = void (*)(TranslationState&, TranslationTarget&, TextSink&);

// The loop for each form of masks, with each rule table: the second for
// targets that note style switches.
struct TranslateRestForms {
  TranslateRest usual;
  TranslateRest notingStyleSwitches;
};

template <class Hits>
constexpr TranslateRestForms formsWith() {
  return {[](TranslationState& state, TranslationTarget& target, TextSink& out) {
            translateRest<Hits, kRules>(state, target, out);
          },
          [](TranslationState& state, TranslationTarget& target, TextSink& out) {
            translateRest<Hits, kRulesNotingStyleSwitches>(state, target, out);
          }};
}

#if VEL2LIS_X86
struct Sse2Hits {
  __attribute__((target("sse2"))) static std::uint64_t of(const char* p) noexcept { return mask::sse2<RuleBytes>(p); }
  static std::uint64_t ofTail(const char* p, std::size_t count) noexcept {
    return ruleBytesOfCopiedTail<Sse2Hits>(p, count);
  }
};
// Every line ends in a partial window: reading it in place, where the page
// allows, avoids a copy whose narrow stores the wide loads would wait for.
struct Avx2Hits {
  __attribute__((target("avx2"))) static std::uint64_t of(const char* p) noexcept { return mask::avx2<RuleBytes>(p); }
  __attribute__((target("avx2"))) static std::uint64_t ofTail(const char* p, std::size_t count) noexcept {
    if (scan::loadStaysInPage(p, 64)) return mask::avx2Tail<RuleBytes>(p, count);
    return ruleBytesOfCopiedTail<Avx2Hits>(p, count);
  }
};

template <const RuleTable& Rules>
__attribute__((target("avx2"))) void translateRestAvx2(TranslationState& state, TranslationTarget& target,
                                                       TextSink& out) {
  translateRest<Avx2Hits, Rules>(state, target, out);
}
#endif

TranslateRestForms translateRestFor(SimdForm form) {
#if VEL2LIS_X86
  if (form == SimdForm::avx2) return {&translateRestAvx2<kRules>, &translateRestAvx2<kRulesNotingStyleSwitches>};
  if (form == SimdForm::sse2) return formsWith<Sse2Hits>();
#endif
  (void)form;
  return formsWith<PlainHits>();
}

const TranslateRestForms kBestTranslateRest = translateRestFor(bestSimdForm());

// Whether an "&" stands in the first two positions at or after position.
bool ampersandMayStartACode(const TranslationState& state) {
  const std::string_view line = state.currentLine;
  for (auto index = static_cast<std::size_t>(state.position); index < 2 && index < line.size(); ++index) {
    if (line[index] == '&') return true;
  }
  return false;
}

}  // namespace

Outcome reportUnrecognisedCode(TranslationState& state, TranslationTarget& target, char introducer,
                               std::string_view codeLetter) {
  const UnrecognisedCodeLines& lines = introducer == '#' ? kUnrecognisedHash : kUnrecognisedAmpersand;
  showUnrecognisedCode(target, lines.of(codeLetter));
  state.token.assign(1, introducer);
  return Outcome::writeToken;
}

namespace {

// Kept out of line: most lines need none of it, and the line's entry then
// passes straight on to the rest of the line without saving registers.
__attribute__((noinline)) void translateFirstPositions(TranslationState& state, TranslationTarget& target,
                                                       TextSink& out) {
  const auto length = static_cast<std::int32_t>(state.currentLine.size());
  while (state.position < 2 && state.position < length) {
    ++state.position;
    translateCharacter(state, target, out);
  }
}

void translateLineBy(const TranslateRestForms& forms, TranslationState& state, TranslationTarget& target) {
  TextSink& out = target.outputChannel();
  // In the first two positions an "&" may start a code: byte by byte there.
  // Without one, those bytes follow the rules of the rest of the line.
  if (ampersandMayStartACode(state)) translateFirstPositions(state, target, out);
  (target.notesStyleSwitches() ? forms.notingStyleSwitches : forms.usual)(state, target, out);
}

}  // namespace

void translateLine(TranslationState& state, TranslationTarget& target) {
  translateLineBy(kBestTranslateRest, state, target);
}

void translateLineWith(SimdForm form, TranslationState& state, TranslationTarget& target) {
  translateLineBy(translateRestFor(form), state, target);
}

}  // namespace vel2lis
