#include <array>
#include <bit>
#include <cstring>

#include "translate/notice_texts.hpp"
#include "base/byte_scan.hpp"
#include "translate/translate.hpp"

namespace vel2lis {

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kFormFeed = 0x0C;
constexpr std::string_view kPageBreakToken = "\\p";

// A token of at most eight bytes, padded to eight for the sink's one-store write.
struct FixedToken {
  char padded[8] = {};
  std::uint8_t length = 0;

  constexpr FixedToken() = default;
  constexpr explicit FixedToken(std::string_view text) : length(static_cast<std::uint8_t>(text.size())) {
    for (std::size_t i = 0; i < text.size(); ++i) padded[i] = text[i];
  }
};

// What the window loop does with a rule byte, or with a "#" and its code letter.
enum class Action : std::uint8_t {
  handler,  // the rare forms: left to the handlers
  token,  // write a fixed token and move on
  characterCode,  // #C: three digits from the table, anything else by the handler
  unrecognised,  // "#" and a letter that is no code
};

struct RuleEntry {
  Action action = Action::handler;
  std::uint8_t advance = 0;  // bytes consumed, the rule byte included
  std::uint8_t row = 0;  // into RuleTable::token
  std::uint8_t flipsStyle = 0;  // 1 for #U and #N: the row after the flip is row + styleToggle
};

// Entries by key: a rule byte is its own key, a "#" is 256 plus its code
// letter, and a "#" that ends the line is kHashAtLineEnd. So the common
// codes take one lookup, not a branch on their letter.
constexpr std::size_t kHashKeys = 256;
constexpr std::size_t kHashAtLineEnd = 512;

struct RuleTable {
  std::array<RuleEntry, 513> entry{};
  std::array<FixedToken, 16> token{};
  std::uint8_t rows = 0;
  bool notesStyleSwitches = false;  // style switch tokens go through the target, which notes where they stand

  constexpr std::uint8_t addToken(std::string_view text) {
    token[rows] = FixedToken(text);
    return rows++;
  }
  constexpr void setToken(std::size_t key, std::string_view text, std::uint8_t advance) {
    entry[key] = {Action::token, advance, addToken(text), 0};
  }
  constexpr explicit RuleTable(bool notingStyleSwitches = false) : notesStyleSwitches(notingStyleSwitches) {
    setToken(0x97, "\\151", 1);
    setToken(0xD7, "\\215", 1);
    setToken(0xA8, "\\169", 1);
    setToken(0xA9, "\\169", 1);
    setToken(0x1B, "\\27", 1);
    setToken(0x24, "\\36", 1);
    setToken(0x5C, "\\\\", 1);
    setToken(kCarriageReturn, lineEnd, 1);  // ends the output line early
    // Form feed and "#" at the line's end stay with the handlers (the default).
    for (std::size_t letter = 0; letter < 256; ++letter) entry[kHashKeys + letter] = {Action::unrecognised, 1, 0, 0};
    // "#" then "%" fails and "#L" is a hyperlink: both by the handler.
    entry[kHashKeys + '%'] = {};
    entry[kHashKeys + 'L'] = {};
    entry[kHashKeys + 'C'] = {Action::characterCode, 5, 0, 0};
    setToken(kHashKeys + '1',
             "\xA8"
             "F0",
             2);
    setToken(kHashKeys + '2',
             "\xA8"
             "F1",
             2);
    setToken(kHashKeys + '3',
             "\xA8"
             "F2",
             2);
    setToken(kHashKeys + 'W', "\xA8W1", 2);
    setToken(kHashKeys + '#', "#", 2);
    const std::uint8_t styleOff = addToken("\xA8S0");
    addToken("\xA8S1");
    entry[kHashKeys + 'U'] = {Action::token, 2, styleOff, 1};
    entry[kHashKeys + 'N'] = {Action::token, 2, styleOff, 1};
  }
};

constexpr RuleTable kRules;
constexpr RuleTable kRulesNotingStyleSwitches(true);

// The tokens of #C and three digits: a backslash and the value without
// leading zeros.
struct CharacterCodeTokens {
  std::array<FixedToken, 1000> token{};

  constexpr CharacterCodeTokens() {
    for (unsigned value = 0; value < 1000; ++value) {
      char digits[3] = {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
                        static_cast<char>('0' + value % 10)};
      const unsigned skip = value >= 100 ? 0 : value >= 10 ? 1 : 2;
      FixedToken& t = token[value];
      t.padded[0] = '\\';
      for (unsigned i = skip; i < 3; ++i) t.padded[++t.length] = digits[i];
      ++t.length;
    }
  }
};

constexpr CharacterCodeTokens kCharacterCodes;

// The bytes that need more than copying: those of the table, form feed and "#".
using RuleBytes = ByteSet<0x0D, 0x0C, 0x97, 0xD7, 0xA8, 0xA9, 0x1B, 0x24, 0x5C, '#'>;

// The scan's set must name exactly the table's bytes besides its own.
constexpr bool ruleBytesMatchTheTable() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool rule = byte == 0x0C || byte == '#' || kRules.entry[byte].action == Action::token;
    if (rule != RuleBytes::contains(static_cast<unsigned char>(byte))) return false;
  }
  return true;
}
static_assert(ruleBytesMatchTheTable());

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

// Translates the rule byte at index (0-based); gives the index after the
// last byte it consumed. The escapes and the common codes come from the
// tables with no branch on which one it is (such branches follow the text
// and are mispredicted all the time); the rest go to the handlers.
template <const RuleTable& Rules>
[[gnu::always_inline]] inline std::size_t translateRuleByte(TranslationState& state, TranslationTarget& target,
                                                            TextSink& out, std::size_t index) {
  const std::string_view line = state.currentLine;
  const char* at = line.data() + index;
  const std::size_t left = line.size() - index;
  const auto byte = static_cast<unsigned char>(at[0]);
  const std::size_t hashKey = left > 1 ? kHashKeys + static_cast<unsigned char>(at[1]) : kHashAtLineEnd;
  const RuleEntry entry = Rules.entry[byte == '#' ? hashKey : byte];
  // The three characters after #C, or a stand-in that is no number where the line is shorter.
  const char* digits = left >= 5 ? at + 2 : "...";
  const unsigned hundreds = digitValue(digits[0]), tens = digitValue(digits[1]), units = digitValue(digits[2]);
  const bool characterCode = entry.action == Action::characterCode && (hundreds | tens | units) < 10;
  if (entry.action != Action::token && !characterCode) return translateRare(state, target, out, entry.action, index);
  state.styleToggle ^= entry.flipsStyle;
  const auto row = static_cast<std::size_t>(entry.row + (state.styleToggle & entry.flipsStyle));
  const std::size_t value = characterCode ? hundreds * 100 + tens * 10 + units : 0;
  const FixedToken& token = characterCode ? kCharacterCodes.token[value] : Rules.token[row];
  if (Rules.notesStyleSwitches && entry.flipsStyle != 0) {
    target.writeStyleSwitch(std::string_view(token.padded, token.length));
  } else {
    out.writeShort(token.padded, token.length);
  }
  return index + entry.advance;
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

// From the third position on "&" is plain, so everything between two rule
// bytes is copied in one piece. The line is looked at 64 bytes at a time;
// a code that consumes bytes after its "#" moves the window past them.
template <class Hits, const RuleTable& Rules>
[[gnu::always_inline]] inline void translateRest(TranslationState& state, TranslationTarget& target, TextSink& out) {
  const std::string_view line = state.currentLine;
  const std::size_t size = line.size();
  std::size_t next = static_cast<std::size_t>(state.position);  // 0-based: the next byte to translate
  std::size_t window = next;
  std::uint64_t hits = window < size ? ruleBytesFrom<Hits>(line, window) : 0;
  for (;;) {
    while (hits == 0) {
      window += 64;
      if (window >= size) {
        if (next < size) out.write(line.substr(next));
        out.write(lineEnd);
        state.position = static_cast<std::int32_t>((size > next ? size : next) + 1);
        return;
      }
      hits = ruleBytesFrom<Hits>(line, window);
    }
    const std::size_t rule = window + static_cast<std::size_t>(std::countr_zero(hits));
    out.writeRun(line.data() + next, rule - next, size - next);
    next = translateRuleByte<Rules>(state, target, out, rule);
    if (next - window < 64) {
      hits &= ~std::uint64_t{0} << (next - window);
    } else {
      window = next;
      hits = window < size ? ruleBytesFrom<Hits>(line, window) : 0;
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

void translateLineBy(const TranslateRestForms& forms, TranslationState& state, TranslationTarget& target) {
  TextSink& out = target.outputChannel();
  // In the first two positions an "&" may start a code: byte by byte there.
  // Without one, those bytes follow the rules of the rest of the line.
  if (ampersandMayStartACode(state)) {
    const auto length = static_cast<std::int32_t>(state.currentLine.size());
    while (state.position < 2 && state.position < length) {
      ++state.position;
      translateCharacter(state, target, out);
    }
  }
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
