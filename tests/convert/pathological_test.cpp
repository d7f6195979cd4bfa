// Documents built to hurt: the longest lines of each special byte, long runs
// of codes, files of nothing but 0x1A or zero bytes, a file over 2 GiB. Each
// must convert (or fail into recovery) with the right bytes, in time linear
// in its size.
#include <gtest/gtest.h>

#include "case_names.hpp"

#include <fstream>

#include "convert/messages.hpp"
#include "driver_harness.hpp"
#include "input/input_reader.hpp"
#include "recording_target.hpp"
#include "reference_translate.hpp"

namespace vel2lis {
namespace {

using testkit::ProgramRun;

// The most bytes a line may keep, 32766 as the form feed test shows. One byte more makes reading
// fail, so the cases built from it stand right on the edge.
constexpr std::size_t kLongest = InputReader::maxLineLength;

// What must precede the first translated line. The token has no line end, so that line's bytes
// follow it directly. The day is a literal and has to agree with the one the tested program sees.
std::string titleAndToken(std::string_view name) {
  return "\xB3" + std::string(name) + " - Cr\xE9\xE9 le 03-07-2026\xB3\r\n\xA8W0";
}

// What the plain character-by-character translation gives for these lines.
std::string referenceOutput(const std::vector<std::string>& lines) {
  ConversionState state;
  testkit::RecordingTarget target;
  for (const std::string& line : lines) {
    state.currentLine = line;
    // One leading space is passed over: " text" starts at 1, and a second space would still be
    // translated.
    state.position = (!line.empty() && line[0] == ' ') ? 1 : 0;
    testkit::referenceTranslateLine(state, target);
  }
  return target.output;
}

struct LongLineCase {
  const char* name;
  std::string line;
};

// GoogleTest picks this up for its messages; the name stands in for a line of up to 32766 bytes.
void PrintTo(const LongLineCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

class LongestLines : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongestLines, ConvertLikeThePlainTranslation) {
  ProgramRun run;
  const std::string& line = GetParam().line;
  ASSERT_LE(line.size(), kLongest);
  // Eight characters and a CR make a first line of their own, so the case starts on a fresh one.
  // No CR follows it: the end of the file has to end the line.
  run.write("LONG.89T", "12345678\r" + line);
  ASSERT_EQ(run.run("LONG.89T", "k"), 0);
  EXPECT_EQ(run.read("LONG.TXT"), titleAndToken("LONG.89T") + referenceOutput({"12345678", line}));
}

// Whole pieces only, so no code is cut: at 32766 bytes "#L#L" fits 8191 times and 2 bytes stay
// unused. The piece must not be empty, or the loop would never end.
std::string repeated(std::string_view piece, std::size_t length) {
  std::string text;
  while (text.size() + piece.size() <= length) text += piece;
  return text;
}

// The x in line_feeds keeps the first LF apart from the CR before it, where the two would read as
// one line end. The last two cases take 4 and 2 bytes off for their codes, which brings those
// lines to exactly the limit.
INSTANTIATE_TEST_SUITE_P(Cases, LongestLines,
                         ::testing::Values(LongLineCase{"hashes", std::string(kLongest, '#')},
                                           LongLineCase{"ampersands", std::string(kLongest, '&')},
                                           LongLineCase{"form_feeds", std::string(kLongest, '\f')},
                                           LongLineCase{"dollars", std::string(kLongest, '$')},
                                           LongLineCase{"backslashes", std::string(kLongest, '\\')},
                                           LongLineCase{"escape_bytes", std::string(kLongest, '\xA8')},
                                           LongLineCase{"line_feeds", "x" + std::string(kLongest - 1, '\n')},
                                           LongLineCase{"char_codes", repeated("#C", kLongest)},
                                           LongLineCase{"empty_links", repeated("#L#L", kLongest)},
                                           LongLineCase{"style_switches", repeated("#U", kLongest)},
                                           LongLineCase{"link_then_plain",
                                                        "#L" + std::string(kLongest - 4, 'x') + "#L"},
                                           LongLineCase{"command_line", "&E" + std::string(kLongest - 2, '$')}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Each form feed adds one to the bookmark count, so the log must name the whole length of the
// line. There é is 0x82, its DOS code page byte, while the title in the output has 0xE9.
TEST(Pathological, LongestLineOfFormFeedsIsCounted) {
  ProgramRun run;
  run.write("FF.89T", "12345678\r" + std::string(kLongest, '\f'));
  ASSERT_EQ(run.run("FF.89T", "k"), 0);
  EXPECT_NE(run.read("LOG.TXT").find("32766 Marque-page supprim\x82s\r\n"), std::string::npos);
}

// The link fills the line, 2 + 32764 bytes, and none of its text may reach the output. The n
// answers the question the program stops on, and the exit code is still 0.
TEST(Pathological, UnclosedLinkOnTheLongestLineFailsIntoRecovery) {
  ProgramRun run;
  run.write("U.89T", "12345678\r#L" + std::string(kLongest - 2, 'x'));
  EXPECT_EQ(run.run("U.89T", "n"), 0);
  EXPECT_EQ(run.lines().back(), text::errorQuestion);
  EXPECT_EQ(run.read("U.TXT"), titleAndToken("U.89T") + "12345678\r\n");
}

TEST(Pathological, FileOfEofMarksFailsInTheHeaderStep) {
  ProgramRun run;
  run.write("Z.89T", std::string(100000, '\x1A'));
  EXPECT_EQ(run.run("Z.89T", "n"), 0);
  EXPECT_EQ(run.lines().back(), text::errorQuestion);
  // Not even the title is there: this failure comes before the first output byte, unlike the
  // unclosed link's.
  EXPECT_EQ(run.read("Z.TXT"), "");
}

// Zero bytes are dropped without counting toward the limit, so 1 MiB of them is one line with
// nothing in it, not a line too long.
TEST(Pathological, FileOfZeroBytesIsOneEmptyLine) {
  ProgramRun run;
  run.write("Z.89T", std::string(1 << 20, '\0'));
  EXPECT_EQ(run.run("Z.89T", "k"), 0);
  EXPECT_EQ(run.read("Z.TXT"), titleAndToken("Z.89T") + "\r\n");
}

TEST(Pathological, LineOfZeroBytesLongerThanALineIsStillEmpty) {
  ProgramRun run;
  run.write("Z.89T", "12345678\r" + std::string(100000, '\0') + "x");
  EXPECT_EQ(run.run("Z.89T", "k"), 0);
  EXPECT_EQ(run.read("Z.TXT"), titleAndToken("Z.89T") + "12345678\r\nx\r\n");
}

// The start written, the rest a hole where the file system keeps holes.
void makeSparse(const std::filesystem::path& path, std::string_view start, std::int64_t size) {
  {
    // The block closes the stream, and so flushes the start, before the resize extends the file
    // with zeros.
    std::ofstream out(path, std::ios::binary);
    out.write(start.data(), static_cast<std::streamsize>(start.size()));
    ASSERT_TRUE(out.good());
  }
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

TEST(Pathological, FileOver2GiBKeepsItsSizeAndStopsAtTheEofMark) {
  ProgramRun run;
  // 5 shifted by 29 is 2684354560, more than a signed 32-bit integer holds, so the shift is done
  // in 64 bits. The size shown must be all 2684354567 bytes, although the mark that ends the text
  // is the tenth.
  const std::int64_t size = (std::int64_t{5} << 29) + 7;  // 2.5 GiB and a little
  makeSparse(run.dir.file("HUGE.89T"), "abcdefgh\r\x1A", size);
  ASSERT_EQ(run.run("HUGE.89T", "k"), 0);
  EXPECT_EQ(run.lines()[2], "Conversion de HUGE... " + std::to_string(size) + " octets");
  EXPECT_EQ(run.read("HUGE.TXT"), titleAndToken("HUGE.89T") + "abcdefgh\r\n");
}

TEST(Pathological, CalculatorFileOver2GiBStopsAtTheEofMark) {
  ProgramRun run;
  std::string header = "**TI89**";
  // The 90-byte header is padded with the very byte that ends the text: there it must not stop the
  // reading, after the text it must. The space before the text is passed over as a line's leading
  // space.
  header.resize(90, '\x1A');
  const std::int64_t size = (std::int64_t{1} << 31) + 3;
  makeSparse(run.dir.file("BIG.89T"), header + " text\x1A", size);
  ASSERT_EQ(run.run("BIG.89T", "k"), 0);
  EXPECT_EQ(run.read("BIG.TXT"), titleAndToken("BIG.89T") + "text\r\n");
}

// A document large and dense enough to be shared out in chunks, on 4
// processors and on 2 (where the calling thread translates too): the
// program's files must hold what the plain translation of its lines gives,
// and after a failure near its end, what that translation had written when
// it failed.
struct SharedOutCase {
  const char* name;
  bool failsNearTheEnd;
  unsigned cores;
};

void PrintTo(const SharedOutCase& c, std::ostream* out) { *out << c.name; }

class SharedOut : public ::testing::TestWithParam<SharedOutCase> {};

TEST_P(SharedOut, LargeDenseDocumentComesOutAsThePlainTranslation) {
  static const char* const kPieces[] = {"mot ",  "$",  "\\", "\xA8", "#U", "#N",
                                        "#C065", "#1", "##", "\f",   "#x", "#Lvu#L"};
  std::vector<std::string> lines;
  std::string document = "12345678\r";  // a first line of its own: 8 bytes are read as the signature
  lines.push_back("12345678");
  for (std::size_t i = 0; document.size() < (std::size_t{10} << 20); ++i) {
    std::string line = i % 5 == 0 ? "&C" : "";
    for (std::size_t piece = 0; piece < 40; ++piece) line += kPieces[(i * 7 + piece * piece) % std::size(kPieces)];
    // From 9.5 MiB on, every thousandth line gets a failing code. A line takes at most 246 bytes
    // with its end, so 1000 of them fit in the last half MiB and the failure is sure to come.
    if (GetParam().failsNearTheEnd && document.size() > (std::size_t{19} << 19) && lines.size() % 1000 == 0) {
      line += "#%";
    }
    document += line + "\r\n";
    // The move comes last, since the document needs the text first.
    lines.push_back(std::move(line));
  }
  ConversionState state;
  testkit::RecordingTarget reference;
  bool failed = false;
  for (const std::string& line : lines) {
    state.currentLine = line;
    state.position = 0;
    // What the failing line had written before the throw stays in the reference, and the program's
    // file must hold it too.
    try {
      testkit::referenceTranslateLine(state, reference);
    } catch (const Failure&) {
      failed = true;
      break;
    }
  }
  ASSERT_EQ(failed, GetParam().failsNearTheEnd);
  std::size_t written = reference.output.size();
  for (const std::string& line : reference.log) written += line.size() + 2;
  ASSERT_GE(10 * written, 11 * document.size()) << "too sparse to be shared out on 2 processors";

  ProgramRun run;
  run.cores = GetParam().cores;
  run.write("DENSE.89T", document);
  ASSERT_EQ(run.run("DENSE.89T", failed ? "n" : "k"), 0);
  ASSERT_EQ(run.read("DENSE.TXT"), titleAndToken("DENSE.89T") + reference.output);
  std::string logLines;
  for (const std::string& line : reference.log) logLines += line + "\r\n";
  const std::string log = run.read("LOG.TXT");
  // The log's own first line is skipped; the lines logged by the translation must follow it at
  // once.
  const std::size_t afterStart = log.find("\r\n") + 2;
  EXPECT_EQ(log.substr(afterStart, logLines.size()), logLines);
  if (!failed) {
    EXPECT_NE(log.find(std::to_string(state.bookmarkCount) + " Marque-page supprim\x82s\r\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedOut,
                         ::testing::Values(SharedOutCase{"converted", false, 4}, SharedOutCase{"failing", true, 4},
                                           SharedOutCase{"convertedOnTwo", false, 2},
                                           SharedOutCase{"failingOnTwo", true, 2}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace vel2lis
