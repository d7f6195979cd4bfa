// The tables of the line loop: what each rule byte, or "#" and its code
// letter, becomes when no handler is needed, and the set of rule bytes the
// window masks look for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_scan.hpp"
#include "translate/translate.hpp"

namespace vel2lis::rules {

inline constexpr char kCarriageReturn = 0x0D;

// A token of at most eight bytes, padded to eight for the sink's one-store write.
struct FixedToken {
  char padded[8] = {};
  std::uint8_t length = 0;

  constexpr FixedToken() = default;
  constexpr explicit FixedToken(std::string_view text) : length(static_cast<std::uint8_t>(text.size())) {
    for (std::size_t i = 0; i < text.size(); ++i) padded[i] = text[i];
  }
};

// What the window loop does with a rule byte, or with a "#" and its code
// letter. One bit each, so that the loop can test them with masks.
enum class Action : std::uint8_t {
  handler = 0,  // the rare forms: left to the handlers
  token = 1,  // write a fixed token and move on
  characterCode = 2,  // #C: three digits from the table, anything else by the handler
  unrecognised = 4,  // "#" and a letter that is no code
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
inline constexpr std::size_t kHashKeys = 256;
inline constexpr std::size_t kHashAtLineEnd = 512;

// The tokens of #C and three digits follow the fixed ones, from this row.
inline constexpr std::size_t kCharacterCodeRow = 16;

struct RuleTable {
  std::array<RuleEntry, 513> entry{};
  std::array<FixedToken, kCharacterCodeRow + 1000> token{};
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
    addCharacterCodes();
  }
  // A backslash and the value without leading zeros.
  constexpr void addCharacterCodes() {
    for (unsigned value = 0; value < 1000; ++value) {
      const char digits[3] = {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
                              static_cast<char>('0' + value % 10)};
      const unsigned skip = value >= 100 ? 0 : value >= 10 ? 1 : 2;
      FixedToken& t = token[kCharacterCodeRow + value];
      t.padded[0] = '\\';
      for (unsigned i = skip; i < 3; ++i) t.padded[++t.length] = digits[i];
      ++t.length;
    }
  }
};

inline constexpr RuleTable kRules;
inline constexpr RuleTable kRulesNotingStyleSwitches(true);

// The bytes that need more than copying: those of the table, form feed and "#".
using RuleBytes = ByteSet<0x0D, 0x0C, 0x97, 0xD7, 0xA8, 0xA9, 0x1B, 0x24, 0x5C, '#'>;

// The scan's set must name exactly the table's bytes besides its own.
inline constexpr bool ruleBytesMatchTheTable() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool rule = byte == 0x0C || byte == '#' || kRules.entry[byte].action == Action::token;
    if (rule != RuleBytes::contains(static_cast<unsigned char>(byte))) return false;
  }
  return true;
}
static_assert(ruleBytesMatchTheTable());

}  // namespace vel2lis::rules
