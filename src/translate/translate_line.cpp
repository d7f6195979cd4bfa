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

// Bytes written as a fixed token: the seven escapes, and the carriage
// return, which ends the output line early. Each token is padded to eight
// bytes for the sink's one-store write.
struct FixedToken {
  char padded[8] = {};
  std::uint8_t length = 0;

  constexpr std::string_view text() const { return {padded, length}; }
};

struct FixedTokens {
  std::array<FixedToken, 256> token{};

  constexpr void set(unsigned char byte, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) token[byte].padded[i] = text[i];
    token[byte].length = static_cast<std::uint8_t>(text.size());
  }
  constexpr FixedTokens() {
    set(0x97, "\\151");
    set(0xD7, "\\215");
    set(0xA8, "\\169");
    set(0xA9, "\\169");
    set(0x1B, "\\27");
    set(0x24, "\\36");
    set(0x5C, "\\\\");
    set(kCarriageReturn, lineEnd);
  }
};

constexpr FixedTokens kFixed;

// The bytes that need more than copying: the fixed-token bytes, form feed and "#".
using RuleBytes = ByteSet<0x0D, 0x0C, 0x97, 0xD7, 0xA8, 0xA9, 0x1B, 0x24, 0x5C, '#'>;

// The scan's set must name exactly the table's bytes besides its own.
constexpr bool ruleBytesMatchTheTable() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool rule = byte == 0x0C || byte == '#' || kFixed.token[byte].length != 0;
    if (rule != RuleBytes::contains(static_cast<unsigned char>(byte))) return false;
  }
  return true;
}
static_assert(ruleBytesMatchTheTable());

void convertPageBreak(TranslationState& state, TranslationTarget& target, TextSink& out) {
  target.showNotice(text::slotBookmark, text::bookmarkNotice, &state.bookmarkNoticeShown);
  ++state.bookmarkCount;
  out.write(kPageBreakToken);
}

void writeHandlerResult(TranslationState& state, TextSink& out, Outcome outcome) {
  if (outcome == Outcome::writeToken) out.write(state.token);
}

// Translates the rule byte at index (0-based); gives the index after the
// last byte it consumed.
std::size_t translateRuleByte(TranslationState& state, TranslationTarget& target, TextSink& out, std::size_t index) {
  const char character = state.currentLine[index];
  const FixedToken& fixed = kFixed.token[static_cast<unsigned char>(character)];
  if (fixed.length != 0) {
    out.writeShort(fixed.padded, fixed.length);
    return index + 1;
  }
  state.position = static_cast<std::int32_t>(index + 1);
  if (character == kFormFeed) {
    convertPageBreak(state, target, out);
  } else {
    writeHandlerResult(state, out, translateHashCode(state, target));
  }
  return static_cast<std::size_t>(state.position);
}

// The byte at position, by whichever rule it falls under, in the first two
// positions, where an "&" may start a code.
void translateCharacter(TranslationState& state, TranslationTarget& target, TextSink& out) {
  const auto index = static_cast<std::size_t>(state.position - 1);
  const char character = state.currentLine[index];
  if (character == '&' && state.position <= 2) {
    writeHandlerResult(state, out, translateAmpersandCode(state, target));
  } else if (RuleBytes::contains(static_cast<unsigned char>(character))) {
    state.position = static_cast<std::int32_t>(translateRuleByte(state, target, out, index));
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
template <class Hits>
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
    out.write(line.substr(next, rule - next));
    next = translateRuleByte(state, target, out, rule);
    if (next - window < 64) {
      hits &= ~std::uint64_t{0} << (next - window);
    } else {
      window = next;
      hits = window < size ? ruleBytesFrom<Hits>(line, window) : 0;
    }
  }
}

struct PlainHits {
  static std::uint64_t of(const char* p) noexcept { return mask::plain<RuleBytes>(p); }
  static std::uint64_t ofTail(const char* p, std::size_t count) noexcept {
    return ruleBytesOfCopiedTail<PlainHits>(p, count);
  }
};

using TranslateRest = void (*)(TranslationState&, TranslationTarget&, TextSink&);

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

__attribute__((target("avx2"))) void translateRestAvx2(TranslationState& state, TranslationTarget& target,
                                                       TextSink& out) {
  translateRest<Avx2Hits>(state, target, out);
}
void translateRestSse2(TranslationState& state, TranslationTarget& target, TextSink& out) {
  translateRest<Sse2Hits>(state, target, out);
}
const TranslateRest kTranslateRest = __builtin_cpu_supports("avx2") ? &translateRestAvx2 : &translateRestSse2;
#else
void translateRestPlain(TranslationState& state, TranslationTarget& target, TextSink& out) {
  translateRest<PlainHits>(state, target, out);
}
const TranslateRest kTranslateRest = &translateRestPlain;
#endif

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
  // The message is put together in token, whose storage is reused.
  std::string& message = state.token;
  message = text::unknownCodeStart;
  message += introducer;
  message += codeLetter;
  message += text::unknownCodeEnd;
  target.showNotice(text::slotError, message, nullptr);
  target.writeLogLine(message);
  state.token.assign(1, introducer);
  return Outcome::writeToken;
}

void translateLine(TranslationState& state, TranslationTarget& target) {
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
  kTranslateRest(state, target, out);
}

}  // namespace vel2lis
