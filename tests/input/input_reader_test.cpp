// The input reader on real files: the line rule, the end of the document,
// the calculator header and the closing bytes of a calculator file.
#include <gtest/gtest.h>

#include "printers.hpp"
#include <chrono>
#include <functional>
#include <thread>

#include "case_names.hpp"

#include <optional>

#include "calculator_file.hpp"
#include "input/input_reader.hpp"
#include "memory_files.hpp"
#include "base/failure.hpp"
#include "platform/disk_files.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {
using namespace std::string_literals;

using testkit::TempDir;

// What one full reading of a document gave. Lines and positions run in parallel, one entry each
// per delivered line, and failure stays empty unless the header step or a later line threw. Lines
// delivered before a failure are kept, so a test can check both.
struct Delivered {
  std::vector<std::string> lines;
  std::vector<int> positions;
  std::optional<FailureKind> failure;
};

// Runs the header step and then takes every line the reader delivers.
Delivered deliverAll(FileSystem& files, std::size_t bufferSize, bool lineFeedEnds = false,
                     InputReader::LineEndsSeen* seen = nullptr) {
  InputReader reader(bufferSize);
  Delivered result;
  // openInput stands outside the try, so a failure to open escapes to the test instead of being
  // recorded in the result. The header step must follow the open and come before the first line is
  // taken.
  reader.openInput(files, "DOC.89T");
  reader.endLinesAtLineFeeds(lineFeedEnds);
  std::string_view line;
  // Starts at -1, which no test expects, so a reader that left the position unset would show up in
  // the compared positions.
  std::int32_t position = -1;
  try {
    reader.skipCalculatorHeader();
    while (!reader.atEndOfInput()) {
      reader.nextInputLine(line, position);
      // Copies the viewed characters into a string of its own, so the result outlives the reader
      // and does not depend on what the view points to after the next call.
      result.lines.emplace_back(line);
      result.positions.push_back(position);
    }
  } catch (const Failure& failure) {
    result.failure = failure.kind();
  }
  // Taken after the catch, so the caller gets the line ends met so far even when the reading
  // failed.
  if (seen != nullptr) *seen = reader.lineEndsSeen();
  return result;
}

// Runs the bytes through a real file. The file is written as doc.89t but opened as DOC.89T, so
// this also relies on DiskFileSystem matching names regardless of case. The directory has to live
// until deliverAll returns.
Delivered readDocument(std::string_view bytes, std::size_t bufferSize = 64 * 1024, bool lineFeedEnds = false,
                       InputReader::LineEndsSeen* seen = nullptr) {
  TempDir dir;
  dir.write("doc.89t", bytes);
  DiskFileSystem files(dir.path().string());
  return deliverAll(files, bufferSize, lineFeedEnds, seen);
}

// Pads the signature to exactly 90 bytes, so an eight-byte signature is followed by 82 filler
// letters. The filler holds no line end, zero or end mark, so a test that wants one in the header
// must put it there itself.
std::string header90(std::string_view signature = "**TI92P*") {
  std::string header(signature);
  header.resize(90, 'h');
  return header;
}

using Lines = std::vector<std::string>;

// bytes is a std::string because some cases hold zeros; those are written with the s suffix,
// without which the text would be cut at its first zero.
struct LineCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

// Found by GoogleTest when it prints a parameter, so a failing case is shown by its name rather
// than by raw control bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << testkit::printable(c.name); }

// Bare text files; eight filler bytes first wherever the header step would
// otherwise see fewer than eight bytes.
const LineCase kLineCases[] = {
    {"cr", "12345678A\rB", {"12345678A", "B"}},
    {"crlf", "12345678A\r\nB", {"12345678A", "B"}},
    {"lf_inside_line", "12345678A\nB", {"12345678A\nB"}},
    {"lf_then_cr_kept", "12345678A\n\rB\r", {"12345678A\n\rB"}},
    {"cr_cr_empty_line", "12345678A\r\rB", {"12345678A", "", "B"}},
    {"crlf_lf", "12345678A\r\n\nB", {"12345678A", "\nB"}},
    {"lf_run_then_cr", "12345678A\n\n\rB", {"12345678A\n\n\rB"}},
    {"zero_breaks_lf_run", "12345678A\n\0\rB"s, {"12345678A\n", "B"}},
    {"zero_dropped", "12345678A\0B"s, {"12345678AB"}},
    {"only_zeros_is_empty_line", "12345678\r\0\0\rX"s, {"12345678", "", "X"}},
    {"eof_mark_ends_document",
     "12345678AB\x1A"
     "CD\rEF",
     {"12345678AB"}},
    {"cr_then_eof_mark",
     "12345678\r\x1A"
     "rest",
     {"12345678"}},
    {"trailing_crlf_no_extra_line", "123456789\r\n", {"123456789"}},
    {"empty_last_line_kept", "1234567\r\n\r\n", {"1234567", ""}},
    {"no_tail_trim", "abc\r\nabcde\r\n", {"abc", "abcde"}},
    {"short_last_line_whole", "abcdef\rab", {"abcdef", "ab"}},
    {"crlf_then_eof_mark", "abcdefgh\r\n\x1A", {"abcdefgh"}},
    {"lf_at_file_end", "12345678\n", {"12345678\n"}},
    {"calculator_like_but_lower_case", "**ti92p*\rX", {"**ti92p*", "X"}},
    {"near_miss_signature", "**TI92P!\rX", {"**TI92P!", "X"}},
};

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, DeliversTheSameLinesWhateverTheBufferSize) {
  // With buffers of one to three bytes a CR LF pair or a run of line feeds is spread over several
  // reads, so the reader has to carry its state across them. The largest buffer takes each of
  // these documents at once.
  for (const std::size_t bufferSize :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64 * 1024}}) {
    const Delivered got = readDocument(GetParam().bytes, bufferSize);
    EXPECT_FALSE(got.failure.has_value()) << "buffer " << bufferSize;
    EXPECT_EQ(got.lines, GetParam().lines) << "buffer " << bufferSize;
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LineRule, ::testing::ValuesIn(kLineCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Serves the document from memory with a first read of firstChunk bytes and then one large enough
// for the rest, which places the break between two reads exactly where the caller wants it.
Delivered readInChunks(const std::string& bytes, std::size_t firstChunk) {
  testkit::MemoryFileSystem files;
  files.files["DOC.89T"] = bytes;
  files.readChunks = {firstChunk, 1 << 20};
  return deliverAll(files, 64 * 1024);
}

// Every place where one read can end and the next begin.
TEST(LineRule, EverySplitPointGivesTheSameLines) {
  const std::string awkward[] = {
      "12345678A\r\nB\r\n\r\nC\r",
      "12345678\r\x1A"
      "after",
      "12345678A\n\n\rB\n\0\rC"s,
      "12345678\0\0\r\0\n\r\r\n\x1A"s,
      header90() + " a\r b\0\xE0\r\x1A"s,
      header90() + "\x1A\r\n",
  };
  for (const std::string& bytes : awkward) {
    const Delivered whole = readDocument(bytes);
    // Runs from 1 to size - 1, so both parts hold at least one byte. The outcome is compared with
    // an unsplit reading, not with written-out lines; the line cases above pin down what is right.
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      const Delivered parts = readInChunks(bytes, split);
      EXPECT_EQ(parts.lines, whole.lines) << "split at " << split;
      EXPECT_EQ(parts.positions, whole.positions) << "split at " << split;
      EXPECT_EQ(parts.failure, whole.failure) << "split at " << split;
    }
  }
}

// A run of ordinary bytes before the byte that stops it, at lengths on
// either side of each step the line scan takes. The run mixes in bytes that
// share a nibble with a stop byte (0x1D, 0x8D, 0x3A, 0xFA), which must not
// stop it.
std::string ordinaryRun(std::size_t length) {
  // Thirteen bytes long, so the byte that falls at a multiple of 32 changes from one length to the
  // next. The space after \xFA also ends that escape; without it, the letters c and d would be
  // read as more hex digits.
  static const std::string pattern = "ab\x1D\x8D\x3A\xFA cd\x90\xEA&#";
  std::string run;
  for (std::size_t i = 0; i < length; ++i) run += pattern[i % pattern.size()];
  return run;
}

// For a run of two and the stop CR LF, the document is 12345678, CR LF, ab, CR LF, Z, CR, and the
// lines are 12345678, ab and Z. A run of zero puts the stop byte right at the line start, which
// gives an empty line for CR and CR LF.
TEST(LineRule, FindsTheStopByteAtEveryDistanceFromTheLineStart) {
  struct StopCase {
    const char* name;
    std::string stop;
    std::function<Lines(const std::string&)> lines;  // the lines after the first, given the run
  };
  const StopCase cases[] = {
      {"cr", "\r",
       [](const std::string& run) {
         return Lines{run, "Z"};
       }},
      {"crlf", "\r\n",
       [](const std::string& run) {
         return Lines{run, "Z"};
       }},
      {"zero_dropped", "\0"s, [](const std::string& run) { return Lines{run + "Z"}; }},
      {"lf_kept", "\n", [](const std::string& run) { return Lines{run + "\nZ"}; }},
      {"lf_then_cr_kept", "\n\r", [](const std::string& run) { return Lines{run + "\n\rZ"}; }},
      // A mark right after a line end leaves no empty line behind it.
      {"eof_mark", "\x1A", [](const std::string& run) { return run.empty() ? Lines{} : Lines{run}; }},
  };
  for (const StopCase& c : cases) {
    for (const int length :
         {0, 1, 2, 3, 31, 32, 33, 63, 64, 65, 66, 95, 96, 97, 127, 128, 129, 130, 191, 192, 193, 255, 256, 300}) {
      const std::string run = ordinaryRun(static_cast<std::size_t>(length));
      // The fixed first line supplies the eight bytes the header step needs, so even an empty run
      // gets past it.
      Lines expected{"12345678"};
      for (std::string& line : c.lines(run)) expected.push_back(std::move(line));
      const std::string bytes = "12345678\r\n" + run + c.stop + "Z\r";
      // One byte at a time gives the scan no long stretch to work on, while the large buffer lets
      // it take its wide steps; both must find the same stop.
      for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{64 * 1024}}) {
        const Delivered got = readDocument(bytes, bufferSize);
        EXPECT_FALSE(got.failure.has_value()) << c.name << ", run of " << length << ", buffer " << bufferSize;
        EXPECT_EQ(got.lines, expected) << c.name << ", run of " << length << ", buffer " << bufferSize;
      }
    }
  }
}

TEST(LeadingSpace, PassesOverOneSpaceOnly) {
  const Delivered got = readDocument("12345678\r abc\r  abc\rx\r\r \r");
  EXPECT_EQ(got.lines, (Lines{"12345678", " abc", "  abc", "x", "", " "}));
  // The position is the index where the text starts, and the line itself keeps its space. Two
  // leading spaces still give 1, and a line of one space gives 1, which equals its length, so code
  // using the position must allow for an empty rest.
  EXPECT_EQ(got.positions, (std::vector<int>{0, 1, 1, 0, 0, 1}));
}

TEST(HeaderStep, FailsOnFewerThanEightBytes) {
  // The last input is eight bytes long, but its end mark is the fifth, so just four count. The
  // mark is obeyed here because no signature has been recognised.
  for (const std::string& bytes : {""s, "1234567"s,
                                   "1234\x1A"
                                   "678"s}) {
    const Delivered got = readDocument(bytes);
    ASSERT_TRUE(got.failure.has_value()) << bytes.size();
    EXPECT_EQ(*got.failure, FailureKind::inputPastEnd);
    EXPECT_TRUE(got.lines.empty());
  }
}

// The header step looks at the first eight bytes without using them up: with no signature they
// come back as the start of the first line.
TEST(HeaderStep, ExactlyEightBytesIsOneLine) { EXPECT_EQ(readDocument("abcdefgh").lines, (Lines{"abcdefgh"})); }

TEST(HeaderStep, NinetyBytesAfterEitherSignatureDeliverNoLine) {
  for (const char* signature : {"**TI92P*", "**TI89**"}) {
    const Delivered got = readDocument(header90(signature));
    EXPECT_FALSE(got.failure.has_value()) << signature;
    EXPECT_TRUE(got.lines.empty()) << signature;
  }
}

TEST(HeaderStep, SignatureWithShortHeaderFails) {
  // One byte short of a full header. The signature commits the reader to 90 bytes, so it fails
  // instead of falling back to reading the file as bare text.
  const Delivered got = readDocument(header90().substr(0, 89));
  ASSERT_TRUE(got.failure.has_value());
  EXPECT_EQ(*got.failure, FailureKind::inputPastEnd);
}

TEST(HeaderStep, EofMarkInsideTheBinaryHeaderIsSkippedOver) {
  std::string header = header90();
  header[60] = '\x1A';
  // Index 89 is the last header byte, so this also checks that the skip runs right up to the first
  // byte of text.
  header[89] = '\x1A';
  const Delivered got = readDocument(header + " hello\r world\0\xE0\x01\x02"s);
  EXPECT_FALSE(got.failure.has_value());
  EXPECT_EQ(got.lines, (Lines{" hello", " world"}));
}

// With LF line ends asked for, a bare text file's lone LF ends a line; a
// calculator file reads as it always does.
TEST(LineFeedEnds, ALoneLineFeedEndsALineOfBareTextOnly) {
  // The literal is split after \x1A because the a of "after" would otherwise count as a hex digit
  // of the escape.
  const std::string bare =
      "line one\n&Cx\r\nthird\n\n\x1A"
      "after";
  for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{3}, std::size_t{64 * 1024}}) {
    // CR LF must remain one line end in this mode too: &Cx is followed directly by third, with no
    // empty line between, even when the pair is split over two reads.
    EXPECT_EQ(readDocument(bare, bufferSize, true).lines, (Lines{"line one", "&Cx", "third", ""})) << bufferSize;
    EXPECT_EQ(readDocument(bare, bufferSize, false).lines, (Lines{"line one\n&Cx", "third\n\n"})) << bufferSize;
  }
  // The line feed inside the first line stays part of it with the mode on or off.
  const std::string calculator = header90() + " a\nb\r c\0XYZ"s;
  EXPECT_EQ(readDocument(calculator, 64 * 1024, true).lines, readDocument(calculator).lines);
  EXPECT_EQ(readDocument(calculator).lines, (Lines{" a\nb", " c"}));
}

TEST(LineFeedEnds, TheReaderTellsWhichLineEndsItMet) {
  // The flags are what the reader should report. The line feed of a CR LF pair does not count as a
  // line feed met, so the second case expects carriageReturn alone.
  struct Case {
    std::string bytes;
    bool bareText, lineFeed, carriageReturn;
  };
  for (const Case& c : {Case{"one\ntwo\nthree", true, true, false}, Case{"one\r\ntwo\r\n", true, false, true},
                        Case{"one\ntwo\r", true, true, true}, Case{header90() + " a\nb\0XYZ"s, false, true, false}}) {
    InputReader::LineEndsSeen seen;
    // Line feed ends are off here, yet lone line feeds are still reported, so a caller can learn
    // of them from a reading that did not end lines at them.
    readDocument(c.bytes, 64 * 1024, false, &seen);
    EXPECT_EQ(seen.bareText, c.bareText) << testkit::printable(c.bytes);
    EXPECT_EQ(seen.lineFeed, c.lineFeed) << testkit::printable(c.bytes);
    EXPECT_EQ(seen.carriageReturn, c.carriageReturn) << testkit::printable(c.bytes);
  }
}

// A document cut short or written while it is read is no one version of
// itself: its end is a failure, not a conversion reported as complete.
// Also where the rest is taken as raw text, as for chunks shared out.
TEST(ChangedDocument, ACutOrRewrittenFileFailsAtItsEnd) {
  const std::string document = "first line\r" + std::string(5000, 'x') + "\rlast line\r";
  // Even variants cut the file and odd ones rewrite it; 2 and 3 take the rest through takeText
  // instead of line by line.
  for (const int variant : {0, 1, 2, 3}) {
    const bool cut = variant % 2 == 0;
    const bool raw = variant >= 2;
    TempDir dir;
    dir.write("doc.89t", document);
    DiskFileSystem files(dir.path().string());
    // The document is 5022 bytes, so a 64-byte buffer leaves most of it on disk when the file is
    // changed. With the default size of these tests the first read could take it whole.
    InputReader reader(64);
    reader.openInput(files, "DOC.89T");
    reader.skipCalculatorHeader();
    std::string_view line;
    std::int32_t position = 0;
    reader.nextInputLine(line, position);
    EXPECT_EQ(line, "first line");
    if (cut) {
      // 200 bytes lies beyond the first buffer but far before the old end, so reading goes on for
      // a while before it runs out.
      std::filesystem::resize_file(dir.file("doc.89t"), 200);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a later time of last change
      // Same length as before, so the size gives nothing away and the change has to be noticed by
      // the time of last change.
      testkit::writeFile(dir.file("doc.89t"), std::string(document.size(), 'y'));
    }
    std::optional<FailureKind> failure;
    try {
      char text[100];
      if (raw) {
        // Drains the raw text until takeText returns 0. The failure may come from here or from the
        // end check below; the same catch takes both.
        while (reader.takeText(text, sizeof text) > 0) {
        }
      }
      while (!reader.atEndOfInput()) reader.nextInputLine(line, position);
    } catch (const Failure& caught) {
      failure = caught.kind();
    }
    // An empty failure does not equal deviceError, so a reading that ends quietly fails the test
    // as well.
    EXPECT_EQ(failure, FailureKind::deviceError) << (cut ? "cut" : "rewritten") << (raw ? ", taken raw" : "");
  }
  // Unchanged, the same reading ends without a failure.
  EXPECT_FALSE(readDocument(document, 64).failure);
}

TEST(HeaderStep, BareFileWithEofMarkAfterEightBytesStopsThere) {
  EXPECT_EQ(readDocument("abcdefghij\x1Aklm").lines, (Lines{"abcdefghij"}));
}

TEST(CalculatorFile, TheFormatsOwnExampleDeliversBothLinesWhole) {
  // The zero after the second line is dropped and the last three bytes, XYZ, are left out, so
  // neither adds to the text.
  const Delivered got = readDocument(header90() + " abcde\r abcde\0XYZ"s);
  EXPECT_EQ(got.lines, (Lines{" abcde", " abcde"}));
  EXPECT_EQ(got.positions, (std::vector<int>{1, 1}));
}

TEST(CalculatorFile, ClosingBytesAreNeverTextWhateverTheyHold) {
  // Type tag and checksum bytes that would end a line, be dropped or end the
  // document if they were read as text.
  for (const std::string& trailer : {"\xE0\r\x1A"s, "\xE0\0\r"s, "\x1A\x1A\x1A"s, "\r\n\r"s, "abc"s}) {
    // Each trailer is three bytes long. The file has 90 + 11 + 3 = 104 bytes and its text is bytes
    // 91 to 101, the last of them the dropped zero. The closing bytes are told by their place, not
    // by their values.
    const Delivered got = readDocument(header90() + " last line\0"s + trailer);
    EXPECT_FALSE(got.failure.has_value());
    EXPECT_EQ(got.lines, (Lines{" last line"}));
  }
}

TEST(CalculatorFile, TrailerIsNotReadEvenWithATinyBuffer) {
  // The literal is split after \xE0 because A and B are hex digits and would be taken into the
  // escape.
  const std::string file = header90() +
                           " x\0\xE0"
                           "AB"s;
  // With one byte per read the closing bytes arrive separately, so the reader must know where the
  // text stops before it reaches them.
  EXPECT_EQ(readDocument(file, 1).lines, (Lines{" x"}));
  EXPECT_EQ(readDocument(file, 4).lines, (Lines{" x"}));
}

TEST(CalculatorFile, NothingBeforeByte91IsEverText) {
  // 91 and 92 byte files: the end can come no earlier than the header's end.
  EXPECT_TRUE(readDocument(header90() + "A").lines.empty());
  EXPECT_TRUE(readDocument(header90() + "AB").lines.empty());
  // At 94 bytes, taking off the last three leaves 91, so just the A is text. At 91 or 92 bytes the
  // same sum falls inside the header, and the text is empty.
  EXPECT_EQ(readDocument(header90() + "ABCD").lines, (Lines{"A"}));
}

TEST(CalculatorFile, BuiltFileRoundTrips) {
  // Each newline given to calculatorText comes back as a line end, and each line carries one
  // leading space.
  const std::string file = testkit::calculatorFile(testkit::calculatorText("Bonjour\n&CTitre\nfin"));
  const Delivered got = readDocument(file);
  EXPECT_EQ(got.lines, (Lines{" Bonjour", " &CTitre", " fin"}));
}

TEST(CalculatorFile, CursorFieldHoldingEofMarksIsHarmless) {
  // Both bytes of the value are end marks, so the field holds them in either byte order. The
  // header is passed over by count, so they have no effect.
  const std::string file = testkit::calculatorFile(" one\r two", {.cursorOffset = 0x1A1A});
  EXPECT_EQ(readDocument(file).lines, (Lines{" one", " two"}));
}

TEST(LineLength, LongestLineIsDeliveredAndOneMoreFails) {
  const std::string longest(InputReader::maxLineLength, 'x');
  // The CR is not counted: a line of exactly maxLineLength characters passes. at(0) throws if no
  // line came, which fails the test instead of reading past the vector.
  EXPECT_EQ(readDocument(longest + "\r").lines.at(0).size(), InputReader::maxLineLength);
  const Delivered tooLong = readDocument(longest + "x\r");
  ASSERT_TRUE(tooLong.failure.has_value());
  EXPECT_EQ(*tooLong.failure, FailureKind::invalidArgument);
}

TEST(LineLength, LineFeedsCountTowardsTheLength) {
  // No CR follows, so these line feeds belong to one unfinished line. One more than the limit is
  // enough to fail, without waiting for a line end.
  const Delivered got = readDocument(std::string(InputReader::maxLineLength, '\n') + "\n");
  ASSERT_TRUE(got.failure.has_value());
  EXPECT_EQ(*got.failure, FailureKind::invalidArgument);
}

TEST(Reader, NextLineAfterTheEndFails) {
  TempDir dir;
  dir.write("A.89T", "abcdefgh");
  DiskFileSystem files(dir.path().string());
  InputReader reader;
  reader.openInput(files, "A.89T");
  std::string_view line;
  std::int32_t position = 0;
  reader.skipCalculatorHeader();
  reader.nextInputLine(line, position);
  // True straight after the last line is taken, even though the file has no closing line end, so a
  // loop that checks this first does not run into the failure below.
  EXPECT_TRUE(reader.atEndOfInput());
  try {
    reader.nextInputLine(line, position);
    FAIL() << "expected a failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::inputPastEnd);
  }
}

TEST(Reader, OpeningTwiceFailsAsAlreadyOpen) {
  TempDir dir;
  dir.write("A.89T", "abcdefgh");
  DiskFileSystem files(dir.path().string());
  InputReader reader;
  reader.openInput(files, "A.89T");
  try {
    // The same reader is opened again while its first file is still open; the failure concerns the
    // reader's state, not the file.
    reader.openInput(files, "A.89T");
    FAIL() << "expected a failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::alreadyOpen);
  }
}

TEST(Reader, InputLengthIsTheWholeFile) {
  TempDir dir;
  const std::string file = header90() +
                           " text\0\xE0"
                           "12"s;
  dir.write("A.89T", file);
  DiskFileSystem files(dir.path().string());
  InputReader reader;
  reader.openInput(files, "a.89t");
  // Counts header, zero and closing bytes, not just text: 90 + 6 + 3 = 99. It is available right
  // after the open, before the header step.
  EXPECT_EQ(reader.inputLength(), static_cast<std::int64_t>(file.size()));
}

}  // namespace
}  // namespace vel2lis
