// Translate line with its hash and ampersand codes, one whole line at a time.
#include <gtest/gtest.h>

#include "case_names.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "convert/messages.hpp"
#include "recording_target.hpp"
#include "guarded_page.hpp"
#include "reference_translate.hpp"
#include "base/failure.hpp"
#include "translate/translate.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

using Recorder = testkit::RecordingTarget;

// Delivers a line the way the reader does: position 1 after a leading space.
void translate(ConversionState& state, Recorder& recorder, std::string_view line) {
  state.currentLine = line;
  // One leading space is passed over, not all: " abc" gives "abc", while "  abc" also starts at
  // position 1 and keeps its second space. The empty() test must come first, since front() on an
  // empty view is undefined.
  state.position = (!line.empty() && line.front() == ' ') ? 1 : 0;
  translateLine(state, recorder);
}

struct LineCase {
  const char* name;
  std::string line;
  std::string output;  // without the closing line end
  Lines log = {};
  Lines console = {};
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

const std::string kLayoutNotice(text::layoutNotice);
const std::string kLinkNotice(text::hyperlinkNotice);
const std::string kRemovedLayout(text::layoutRemoved);
const std::string kRemovedLink(text::hyperlinkRemoved);

std::string unknown(std::string_view code) { return "Code de format "s + std::string(code) + " non-reconnu!"; }

// Some outputs are split into adjacent literals because a hex escape takes in all hex digits that
// follow: "\xA8F0a" in one piece would be a single oversized escape, while "\xA8W1" may stay
// whole, as W is no hex digit. #C takes up to three characters, so "#C7abX" loses "ab" and goes on
// at X. An ampersand is a code at the first two positions; from the third on it is text, so
// "ab&C&&" comes out as it went in.
const LineCase kLineCases[] = {
    // Character escapes and plain bytes.
    {"empty", "", ""},
    {"leading_space_skipped", " abc", "abc"},
    {"two_leading_spaces", "  abc", " abc"},
    {"dollar", "a$b", "a\\36b"},
    {"backslash", "\\", "\\\\"},
    {"escape_table", "\x97\xD7\xA8\xA9\x1B", "\\151\\215\\169\\169\\27"},
    {"unchanged_bytes", "\t\n\x80\xFF\xE9\x01", "\t\n\x80\xFF\xE9\x01"},
    {"embedded_cr", "ab\rcd", "ab\r\ncd"},
    {"form_feed", "a\fb", "a\\pb", {}, {"Des marque-pages ont \x82t\x82 supprim\x82s."}},
    {"ampersand_from_third_position", "ab&C&&", "ab&C&&"},
    // Hash codes.
    {"char_code", "#C065", "\\65"},
    {"char_code_lost_letters", "#C7abX", "\\7X"},
    {"char_code_at_line_end", "x#C", "x\\0"},
    {"char_code_one_char", "#C1", "\\1"},
    {"char_code_two_chars", "#C12", "\\12"},
    {"char_code_negative", "#C-12z", "\\12z"},
    {"char_code_fraction", "#C.5x", "\\.5"},
    {"char_code_large", "#C9D9", "\\9000000000"},
    {"fonts", "#1a#2#3b",
     "\xA8"
     "F0a\xA8"
     "F1\xA8"
     "F2b"},
    {"w_code", "#Wx#W", "\xA8W1x\xA8W1"},
    {"style_switches", "#U#U#N", "\xA8S1\xA8S0\xA8S1"},
    {"double_hash", "##C65", "#C65"},
    {"unknown_digit",
     "#0#4#9",
     "#0#4#9",
     {unknown("#0"), unknown("#4"), unknown("#9")},
     {unknown("#0"), unknown("#4"), unknown("#9")}},
    {"lower_case_codes",
     "#c#l#w",
     "#c#l#w",
     {unknown("#c"), unknown("#l"), unknown("#w")},
     {unknown("#c"), unknown("#l"), unknown("#w")}},
    {"hash_ends_line", "ab#", "ab#", {unknown("#")}, {unknown("#")}},
    {"unknown_then_hash_code", "#x#W", "#x\xA8W1", {unknown("#x")}, {unknown("#x")}},
    {"hyperlink", "voir #Lsee page 2#L ici", "voir  ici", {kRemovedLink + "#Lsee page 2#L"}, {kLinkNotice}},
    {"two_hyperlinks", "a#Lone#Lb#Ltwo#Lc", "abc", {kRemovedLink + "#Lone#L", kRemovedLink + "#Ltwo#L"}, {kLinkNotice}},
    {"empty_hyperlink", "#L#Lx", "x", {kRemovedLink + "#L#L"}, {kLinkNotice}},
    {"hyperlink_keeps_escapes_out", "#L$\\#L$", "\\36", {kRemovedLink + "#L$\\#L"}, {kLinkNotice}},
    // Ampersand codes.
    {"align_c", "&CTitre", "Titre", {kRemovedLayout + "CT"}, {kLayoutNotice}},
    {"margin_m_alone", "&M", "", {kRemovedLayout}, {kLayoutNotice}},
    {"margin_m5", "&M5", "5", {kRemovedLayout + "M5"}, {kLayoutNotice}},
    {"align_after_leading_space", " &CTitre", "Titre", {kRemovedLayout + "CT"}, {kLayoutNotice}},
    {"align_second_position", "x&CTitre", "xTitre", {kRemovedLayout + "CT"}, {kLayoutNotice}},
    {"align_code_ends_line", "&R", "", {kRemovedLayout + "R"}, {kLayoutNotice}},
    {"every_alignment_code", "&L.", ".", {kRemovedLayout + "L."}, {kLayoutNotice}},
    {"align_backslash", "&\\x", "x", {kRemovedLayout + "\\x"}, {kLayoutNotice}},
    {"align_punctuation", "&,a", "a", {kRemovedLayout + ",a"}, {kLayoutNotice}},
    {"align_semicolon", "&;", "", {kRemovedLayout + ";"}, {kLayoutNotice}},
    {"command_e", "&E text $\\#W\f",
     "\xC6"
     "E text $\\#W\f\xC6"},
    {"command_p", " &Pabc", "\xC6Pabc\xC6"},
    {"fixed_equals", "&=", "\xC6R0,502,159,504\xC6"},
    {"fixed_minus", "&-x", "\xC6L0,503,159,503\xC6x"},
    {"double_ampersand", "&&x", "&x"},
    {"triple_ampersand", "&&&", "&&"},
    {"lower_case_e", "&e", "&e", {unknown("&e")}, {unknown("&e")}},
    {"ampersand_ends_line", "&", "&", {unknown("&")}, {unknown("&")}},
    {"ampersand_second_ends_line", "x&", "x&", {unknown("&")}, {unknown("&")}},
    {"ampersand_then_hash_code", "&#W", "&\xA8W1", {unknown("&#")}, {unknown("&#")}},
};

class TranslateLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TranslateLine, WritesTokensLogAndNotices) {
  const LineCase& c = GetParam();
  ConversionState state;
  Recorder recorder;
  translate(state, recorder, c.line);
  EXPECT_EQ(recorder.output, c.output + "\r\n");
  EXPECT_EQ(recorder.log, c.log);
  EXPECT_EQ(recorder.screen.screenLines(), c.console);
  // A finished line leaves the position past its end, at least size + 1, and so at least 1 even
  // for an empty line.
  EXPECT_GT(state.position, static_cast<std::int32_t>(c.line.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslateLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The counter takes each form feed, one in the first line and two in the second, while the flag
// bookmarkNoticeShown holds the notice to one screen line.
TEST(TranslateLineState, PageBreaksAreCountedAndAnnouncedOncePerAttempt) {
  ConversionState state;
  Recorder recorder;
  translate(state, recorder, "\f");
  // Moving to another slot between the lines lets the last check tell that the second line
  // selected slotBookmark again; otherwise the slot left by the first line would pass too.
  recorder.screen.selectSlot(6);
  translate(state, recorder, "x\fy\f");
  EXPECT_EQ(recorder.output, "\\p\r\nx\\py\\p\r\n");
  EXPECT_EQ(state.bookmarkCount, 3);
  EXPECT_EQ(state.bookmarkNoticeShown, 1);
  EXPECT_EQ(recorder.screen.screenLines().size(), 1u);
  EXPECT_EQ(recorder.screen.currentSlot(), text::slotBookmark);  // selected again, text not shown
}

TEST(TranslateLineState, EmbeddedPageBreakInACommandIsNotCounted) {
  ConversionState state;
  Recorder recorder;
  // &E copies the rest of the line between two \xC6 bytes without applying the byte rules to it,
  // so these form feeds are neither replaced by \p nor counted.
  translate(state, recorder, "&E\f\f");
  EXPECT_EQ(state.bookmarkCount, 0);
  EXPECT_TRUE(recorder.screen.screenLines().empty());
}

// #U and #N flip the same toggle, which lives in the state and not in the line: the first #U goes
// from 0 to 1 and writes S1, #N goes back to 0 and writes S0, and the last #U ends at 1.
TEST(TranslateLineState, StyleToggleCarriesAcrossLines) {
  ConversionState state;
  Recorder recorder;
  translate(state, recorder, "#U");
  translate(state, recorder, "a#N");
  translate(state, recorder, "#U");
  EXPECT_EQ(recorder.output, "\xA8S1\r\na\xA8S0\r\n\xA8S1\r\n");
  EXPECT_EQ(state.styleToggle, 1);
}

TEST(TranslateLineState, HyperlinkNoticeOnlyOnceButEveryLinkLogged) {
  ConversionState state;
  Recorder recorder;
  translate(state, recorder, "#La#L");
  recorder.screen.selectSlot(6);
  translate(state, recorder, "#Lb#L");
  // Unlike the notice, the log gets an entry for each removed link, with the text between the two
  // codes.
  EXPECT_EQ(recorder.log, (Lines{kRemovedLink + "#La#L", kRemovedLink + "#Lb#L"}));
  EXPECT_EQ(recorder.screen.screenLines(), (Lines{kLinkNotice}));
  EXPECT_EQ(recorder.screen.currentSlot(), text::slotUnsupported);
  EXPECT_EQ(recorder.screen.slotOfRowStartingWith("Les liens"), text::slotUnsupported);
}

TEST(TranslateLineState, LayoutNoticeOnceWithSlotReselected) {
  ConversionState state;
  Recorder recorder;
  translate(state, recorder, "&C1");
  recorder.screen.selectSlot(6);
  translate(state, recorder, "&L2");
  EXPECT_EQ(recorder.screen.screenLines(), (Lines{kLayoutNotice}));
  EXPECT_EQ(recorder.screen.currentSlot(), text::slotUnsupported);
  EXPECT_EQ(recorder.log, (Lines{kRemovedLayout + "C1", kRemovedLayout + "L2"}));
  EXPECT_EQ(state.layoutNoticeShown, 1);
}

TEST(TranslateLineState, UnrecognisedCodesShowInRedEveryTime) {
  ConversionState state;
  Recorder recorder;
  translate(state, recorder, "#z&e");
  translate(state, recorder, "&e");
  // In "#z&e" the ampersand is at the third position and thus plain text, so the first line
  // reports #z alone and &e comes from the second line.
  EXPECT_EQ(recorder.screen.screenLines(), (Lines{unknown("#z"), unknown("&e")}));
  EXPECT_EQ(recorder.screen.slotOfRowStartingWith("Code de format &e"), text::slotError);
}

// Keeps each notice's text as handed over, as a view and as a copy.
struct NoticeViews final : TranslationTarget {
  NoticeViews() : TranslationTarget(sink) {}
  std::string output;
  testkit::RecordingSink sink{output, 0};
  std::vector<std::string_view> views;
  Lines copies;
  void writeLogLine(std::string_view) override {}
  void showNotice(int, std::string_view text, std::int32_t*) override {
    // The view is kept without copying its bytes, while the string beside it fixes what they were
    // at the time of the call.
    views.push_back(text);
    copies.emplace_back(text);
  }
};

// Those who record notices keep their texts as views: every notice text
// stays as it was once its line, the state and the output are gone.
TEST(TranslateLineState, NoticeTextsOutliveTheLineAndTheState) {
  NoticeViews target;
  {
    auto state = std::make_unique<ConversionState>();
    // These lines raise the layout, link and bookmark notices and several unknown codes. "#%" at
    // the end of the last line throws, and the handler lets the loop go on to the overwriting
    // below, so notices shown before a failure are checked too.
    for (const char* line : {"&Cx #x \f #Lvoir#L &x", "&M#", "&e #Q", "#La#L #C065 #%"}) {
      std::string copy = line;
      state->currentLine = copy;
      state->position = 0;
      try {
        translateLine(*state, target);
      } catch (const Failure&) {
      }
      // A view into bytes that were merely freed could still show the old text and pass;
      // overwritten, they read as question marks.
      std::fill(copy.begin(), copy.end(), '?');
      std::fill(state->token.begin(), state->token.end(), '?');
    }
  }
  std::fill(target.output.begin(), target.output.end(), '?');
  // Strings are made from the views only now, after the line copies, tokens and output were
  // overwritten and the state was destroyed, so a text that lived in one of them differs from its
  // copy.
  const Lines views(target.views.begin(), target.views.end());
  EXPECT_EQ(views, target.copies);
  // Two empty lists would be equal as well, so the expected texts are also looked for one by one.
  for (const std::string& shown :
       {kLayoutNotice, kLinkNotice, std::string(text::bookmarkNotice), unknown("#x"), unknown("&e"), unknown("#Q")}) {
    EXPECT_NE(std::find(views.begin(), views.end(), shown), views.end()) << shown;
  }
}

// outputBeforeFailure has no line end, because the failure stops the line before its closing CR LF
// is written.
struct FailingCase {
  const char* name;
  std::string line;
  std::string outputBeforeFailure;
  Lines console;
};

void PrintTo(const FailingCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

// For an unclosed link the notice is on screen although the log stays empty: the notice comes
// before the closing #L is found, the log entry after. A single # behind the opening code does not
// close it. In "a$#C1.%" the a and \36 are already written when reading "1.%" fails, and they
// stay.
const FailingCase kFailingCases[] = {
    {"unclosed_hyperlink", "ab#Lno end", "ab", {kLinkNotice}},
    {"hyperlink_one_char_after", "ab#L#", "ab", {kLinkNotice}},
    {"hash_percent", "x#%", "x", {}},
    {"char_code_percent_first", "#C%12", "", {}},
    {"char_code_point_percent", "a$#C1.%", "a\\36", {}},
    {"char_code_exponent_ampersand", "#C1E&", "", {}},
};

class TranslateLineFailure : public ::testing::TestWithParam<FailingCase> {};

TEST_P(TranslateLineFailure, StopsWithWhatWasWrittenKept) {
  const FailingCase& c = GetParam();
  ConversionState state;
  Recorder recorder;
  try {
    translate(state, recorder, c.line);
    FAIL() << "expected a failure";
  } catch (const Failure&) {
  }
  EXPECT_EQ(recorder.output, c.outputBeforeFailure);
  EXPECT_TRUE(recorder.log.empty());
  EXPECT_EQ(recorder.screen.screenLines(), c.console);
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslateLineFailure, ::testing::ValuesIn(kFailingCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TranslateLineFailure, HyperlinkClosedOnALaterLineStillFails) {
  ConversionState state;
  Recorder recorder;
  EXPECT_THROW(translate(state, recorder, "#Lopen"), Failure);
  EXPECT_EQ(state.hyperlinkNoticeShown, 1);
}

// The scan looks at the line in windows of 64 bytes: a rule byte or a code
// must come out the same wherever it falls, at a window's first or last
// byte, across two windows, or consuming bytes past the window it began in.
// Every form of the window masks that the processor has is checked against
// the plain reference, so a fault in a form that this machine would not
// choose by itself still shows.
using testkit::Scan;
using testkit::TranslatedLine;

// Translates line with every window scan, through a sink buffer of
// bufferSize bytes, and expects what the reference writes.
void expectEveryScanAgrees(std::string_view line, std::size_t bufferSize, const std::string& context,
                           ConversionState start = {}) {
  TranslatedLine plain;
  plain.state = start;
  testkit::translateWith(Scan::reference, plain, line);
  for (const Scan scan : testkit::windowScans()) {
    TranslatedLine fast(bufferSize);
    fast.state = start;
    testkit::translateWith(scan, fast, line);
    const std::string where = context + " (" + testkit::nameOf(scan) + ")";
    ASSERT_EQ(fast.failed, plain.failed) << where;
    ASSERT_EQ(fast.recorder.output, plain.recorder.output) << where;
    ASSERT_EQ(fast.recorder.log, plain.recorder.log) << where;
    ASSERT_EQ(fast.recorder.screen.allLines(), plain.recorder.screen.allLines()) << where;
    ASSERT_EQ(fast.state.bookmarkCount, plain.state.bookmarkCount) << where;
    ASSERT_EQ(fast.state.styleToggle, plain.state.styleToggle) << where;
  }
}

TEST(TranslateLineWindows, EveryPieceAtEveryOffsetAgreesWithThePlainScan) {
  const std::string pieces[] = {"\x97",
                                "$",
                                "\r",
                                "\f",
                                "##",
                                "#C065",
                                "#C23",
                                "#x",
                                "#",
                                "#Lvoir#L",
                                "#L" + std::string(70, 'a') + "#L",
                                "\\$#1#2\xA8\xA9",
                                "#L",
                                "&C",
                                "&&",
                                "&Erest",
                                "#&",
                                "&#1",
                                "x&M",
                                "\f&=",
                                "#U#N#U",
                                "#C9D9",
                                "#C%1"};
  for (const std::string& piece : pieces) {
    // Offsets up to 140 run past two window edges, at 64 and 128 counted from the line's start.
    // The link with 70 letters is 74 bytes long, more than a window, so it crosses an edge at each
    // offset.
    for (std::size_t offset = 0; offset <= 140; ++offset) {
      for (const std::size_t after :
           {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{130}}) {
        const char filler = offset % 2 == 0 ? 'x' : ' ';
        // The closing "$" is a rule byte behind the filler, so a scan that resumes at the wrong
        // byte after a piece shows up there or in the filler. With no filler, "#C23" takes the "$"
        // as its third character.
        const std::string line = std::string(offset, filler) + piece + std::string(after, 'y') + "$";
        // Buffer sizes run from 1 to 40, so the output meets the buffer's end at changing places:
        // offset 3 with 64 bytes after gives 1 + 85 % 40 = 6.
        expectEveryScanAgrees(line, 1 + (offset * 7 + after) % 40,
                              piece + " at " + std::to_string(offset) + " +" + std::to_string(after));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// The codes the window loop takes from its tables, each next to a window's
// edge and cut short by the line's end.
TEST(TranslateLineWindows, TableCodesAgreeWithThePlainScanAtWindowEdges) {
  std::vector<std::string> codes;
  // Adding to a std::string keeps the zero byte as a letter of its own; a C string would end
  // there.
  for (int letter = 0; letter < 256; ++letter) codes.push_back("#"s + static_cast<char>(letter));
  for (int value = 0; value < 1000; ++value) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", value);
    codes.push_back("#C"s + digits);
  }
  // At the line's end these codes are cut short. With "9$z" behind it, "#C1" reads the three
  // characters "19$" instead and leaves only the z.
  for (const char* cut : {"#C1", "#C12", "#C1x2", "#C 12", "#C12.", "#C", "#Cab"}) codes.emplace_back(cut);
  for (const std::string& code : codes) {
    // A five-byte code such as #C065 placed at 60 has its last digit in the next window, at 61 its
    // last two, and at 63 nothing but its # lies in the first window.
    for (const std::size_t offset : {std::size_t{0}, std::size_t{60}, std::size_t{61}, std::size_t{62}, std::size_t{63},
                                     std::size_t{64}, std::size_t{127}}) {
      const std::string padding(offset, 'x');
      expectEveryScanAgrees(padding + code, 13, code + " ending a line at " + std::to_string(offset));
      expectEveryScanAgrees(padding + code + "9$z", 13, code + " at " + std::to_string(offset));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(TranslateLineWindows, EveryCharacterCodeOfThreeDigitsIsWrittenWithoutLeadingZeros) {
  TranslatedLine fast;
  testkit::translateWith(testkit::windowScans().back(), fast, "#C000#C007#C065#C100#C999");
  EXPECT_EQ(fast.recorder.output, "\\0\\7\\65\\100\\999\r\n");
}

// A "#" consumed by the "#" before it is text, so a run of them pairs off
// from its first one, across windows and with either style toggle.
TEST(TranslateLineWindows, RunsOfHashSignsPairOffAcrossWindows) {
  for (std::size_t run = 1; run <= 140; ++run) {
    for (const std::int32_t toggle : {0, 1}) {
      ConversionState start;
      start.styleToggle = toggle;
      // Three signs give a "#" from the first pair, then #U and #N as codes; two give "#U" as
      // text, then the code #N. Starting with toggle 1 swaps the S0 and S1 that these codes write.
      expectEveryScanAgrees(std::string(run, '#') + "U#N", 1 + run % 23,
                            std::to_string(run) + " hash signs, toggle " + std::to_string(toggle), start);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(TranslateLineWindows, EveryAmpersandLetterAgreesWithThePlainScan) {
  for (int letter = 0; letter < 256; ++letter) {
    // The prefixes put the ampersand first, behind a leading space and behind a letter. The #z
    // shows whether the rest is still read for codes: after &E it is copied as it stands, after &C
    // it is an unknown code.
    for (const char* before : {"", " ", "x"}) {
      const std::string line = before + "&"s + static_cast<char>(letter) + "#z";
      expectEveryScanAgrees(line, 7, "ampersand letter " + std::to_string(letter) + " after '" + before + "'");
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(TranslateLineWindows, DenseRuleBytesAcrossManyWindows) {
  std::string line;
  for (int i = 0; i < 400; ++i) line += (i % 3 == 0) ? "\x97" : (i % 3 == 1) ? "#1" : "a$";
  expectEveryScanAgrees(line, 29, "dense line");
  // Spot check against the rules themselves, not only the plain scan.
  TranslatedLine fast;
  testkit::translateWith(testkit::windowScans().back(), fast, line);
  EXPECT_FALSE(fast.failed);
  EXPECT_EQ(fast.recorder.output.substr(0, 11),
            "\\151\xA8"
            "F0a\\36");
}

TEST(TranslateLineWindows, LineEndingAtAnUnreadablePageIsReadOnlyToItsEnd) {
  const testkit::GuardedPage page;
  // A "#" is followed here by "a", "$" or the line's end, so no link or number code comes up that
  // could fail, and comparing the outputs is enough.
  for (std::size_t i = 0; i < page.size(); ++i) page.begin()[i] = (i % 7 == 0) ? '$' : (i % 11 == 0) ? '#' : 'a';
  for (std::size_t length = 0; length <= 200; ++length) {
    const std::string copy(page.end() - length, length);
    TranslatedLine plain;
    testkit::translateWith(Scan::reference, plain, copy);
    for (const Scan scan : testkit::windowScans()) {
      TranslatedLine fast;
      // The view ends exactly at the page's last byte, so a read past the line's end runs into
      // unreadable memory. The reference works on a copy away from the page.
      testkit::translateWith(scan, fast, std::string_view(page.end() - length, length));
      ASSERT_EQ(fast.recorder.output, plain.recorder.output) << length << " " << testkit::nameOf(scan);
    }
  }
}

}  // namespace
}  // namespace vel2lis
