// The line loop in chunks against the line loop one line after the other:
// for documents generated to hold every kind of code, and for the saved
// fuzz inputs, with chunk boundaries at every line end and elsewhere, any
// number of workers, and a failure of translation, of reading or a break
// at every line, both give the same output, log, console and state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "chunked_lines.hpp"

namespace vel2lis {
namespace {

using testkit::LinesRun;
using testkit::LinesSetup;

// Lines of random pieces; where failing is allowed, now and then a piece
// that makes translation fail.
std::string generatedDocument(unsigned seed, bool mayFail) {
  static const char* const kPieces[] = {"abc", " ",  "$",        "\\", "\xA8", "\f",    "#U",
                                        "#N",  "##", "###U",     "#1", "#W",   "#C065", "#C9D9",
                                        "#x",  "#",  "#Lvoir#L", "\r", "\x97", "&",     "#C1.5"};
  static const char* const kLineStarts[] = {"", " ", "&C", "&M", "&&", "&=", "&E#U\f", "&e", " &L", "x&R"};
  static const char* const kFailures[] = {"#%", "#Lopen", "#C%12"};
  std::mt19937 random(seed);
  std::string document;
  const int lines = 1 + static_cast<int>(random() % 40);
  for (int line = 0; line < lines; ++line) {
    document += kLineStarts[random() % std::size(kLineStarts)];
    for (auto piece = random() % 12; piece > 0; --piece) {
      document += kPieces[random() % std::size(kPieces)];
      if (mayFail && random() % 150 == 0) document += kFailures[random() % std::size(kFailures)];
    }
    document += line % 7 == 3 ? "\n\n\r\n" : "\r\n";
  }
  return document;
}

struct Chunking {
  LineChunks chunks;
  std::int64_t oneByOneFirst;  // bytes of lines before the chunks start
  bool asThePrograms = false;  // log lines as bytes, notices' glyphs encoded
  bool screenless = false;  // notices only set their once-flags, as in the batch program
};

std::vector<Chunking> chunkings() {
  std::vector<Chunking> all;
  for (const std::size_t bytes :
       {std::size_t{1}, std::size_t{9}, std::size_t{40}, std::size_t{300}, std::size_t{1} << 20}) {
    for (const unsigned workers : {0u, 1u, 3u}) {
      for (const std::int64_t first : {0, 1, 100}) all.push_back({{workers, bytes}, first});
    }
    // Chunks cut by reading their lines as soon as no CR tells a line end.
    all.push_back({{2, bytes, 1}, 0});
    all.push_back({{1, bytes, 50}, 1});
    all.push_back({{3, bytes}, 0, true});
    // The calling thread translating beside the workers.
    all.push_back({{1, bytes, 4u << 20, true}, 1});
    all.push_back({{2, bytes, 1, true}, 0, true});
    // With no screen, as the batch program converts.
    all.push_back({{3, bytes}, 1, true, true});
    all.push_back({{1, bytes, 1, true}, 0, true, true});
  }
  return all;
}

std::string describe(const Chunking& chunking) {
  return "chunks of " + std::to_string(chunking.chunks.chunkBytes) + " bytes (read from " +
         std::to_string(chunking.chunks.cutByReadingFrom) + "), " + std::to_string(chunking.chunks.workers) +
         " workers" + (chunking.chunks.callerTranslates ? " and the calling thread" : "") + ", after " +
         std::to_string(chunking.oneByOneFirst) + " bytes one by one" +
         (chunking.asThePrograms ? ", log as bytes and notices encoded" : "") +
         (chunking.screenless ? ", no screen" : "");
}

void expectChunksAgree(const std::string& document, const LinesSetup& setup, const std::string& context) {
  LinesSetup asThePrograms = setup;
  asThePrograms.asThePrograms = true;
  const LinesRun oneByOnePlain = testkit::runLines(document, nullptr, setup);
  const LinesRun oneByOneAsThePrograms = testkit::runLines(document, nullptr, asThePrograms);
  LinesSetup screenless = asThePrograms;
  screenless.screenless = true;
  const LinesRun oneByOneScreenless = testkit::runLines(document, nullptr, screenless);
  for (const Chunking& chunks : chunkings()) {
    const LinesRun& oneByOne =
        chunks.screenless ? oneByOneScreenless : (chunks.asThePrograms ? oneByOneAsThePrograms : oneByOnePlain);
    LinesSetup chunkedSetup = setup;
    chunkedSetup.oneByOneFirst = chunks.oneByOneFirst;
    chunkedSetup.asThePrograms = chunks.asThePrograms;
    chunkedSetup.screenless = chunks.screenless;
    const LinesRun chunked = testkit::runLines(document, &chunks.chunks, chunkedSetup);
    ASSERT_EQ(chunked.output, oneByOne.output) << context << ", " << describe(chunks);
    ASSERT_EQ(chunked.log, oneByOne.log) << context << ", " << describe(chunks);
    ASSERT_EQ(chunked.messages, oneByOne.messages) << context << ", " << describe(chunks);
    ASSERT_EQ(chunked.console, oneByOne.console) << context << ", " << describe(chunks);
    ASSERT_EQ(chunked.starts, oneByOne.starts) << context << ", " << describe(chunks);
    ASSERT_EQ(chunked.lastLine, oneByOne.lastLine) << context << ", " << describe(chunks);
    ASSERT_EQ(chunked.position, oneByOne.position) << context << ", " << describe(chunks);
    ASSERT_TRUE(chunked == oneByOne) << context << ", " << describe(chunks);
  }
}

TEST(LineChunks, GeneratedDocumentsComeOutAsLineByLine) {
  for (unsigned seed = 0; seed < 60; ++seed) {
    expectChunksAgree(generatedDocument(seed, seed % 3 == 0), {}, "document " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

// The generated documents hold style switches on many lines, so chunks
// start with either toggle; a document of nothing else checks the join
// of the toggle alone, with an odd and an even number of switches a line.
TEST(LineChunks, StyleTogglesCarryOverChunkBoundaries) {
  std::string document;
  for (int line = 0; line < 30; ++line) document += std::string(line % 3 == 0 ? "#U" : "#N#U#N") + "x\r\n";
  expectChunksAgree(document, {}, "style switches");
  const LinesRun run = testkit::runLines(document, nullptr);
  EXPECT_EQ(run.styleToggle, 0);  // 10 lines of one switch and 20 of three
  EXPECT_NE(run.output.find("\xA8S1x\r\n\xA8S0\xA8S1\xA8S0x"), std::string::npos);
}

// A chunk's output grows well past its first buffer and its switch digits
// past their first room while the toggle at its start is 1: every digit
// noted still stands where it was written.
TEST(LineChunks, StyleSwitchesOfAChunkOutgrowingItsBuffersAreAllCorrected) {
  std::string document = "#U\r\n";
  const std::string text(120, 'x');
  for (int line = 0; line < 3000; ++line) document += "#N" + text + "#U#N#U$\r\n";
  const LinesRun run = testkit::runLines(document, nullptr);
  ASSERT_GT(run.output.size(), std::size_t{256} << 10);
  EXPECT_EQ(run.styleToggle, 1);
  expectChunksAgree(document, {}, "a long chunk of style switches");
}

// Where no CR tells a line end from the bytes beside it (empty lines, a
// CR after a run of LF bytes, runs of zero bytes, a line too long), the
// chunks are cut where reading the lines finds one.
TEST(LineChunks, TextWhereNoCrTellsALineEndIsCutByReadingItsLines) {
  const std::string longLine(InputReader::maxLineLength + 1, 'x');
  const struct {
    const char* name;
    std::string document;
  } kCases[] = {
      {"empty lines", std::string("12345678\r") +
                          [] {
                            std::string s;
                            for (int i = 0; i < 200; ++i) s += "\r\n";
                            return s;
                          }()},
      {"CR after LF runs",
       [] {
         std::string s = "12345678\r";
         for (int i = 0; i < 60; ++i) s += "a\n\r#U\n\n\r\n\r\n";
         return s;
       }()},
      {"zero runs",
       [] {
         std::string s = "12345678\r";
         for (std::size_t i = 0; i < 40; ++i) s += std::string(i, '\0') + "#C065\n" + std::string(7, '\0') + "\r\0\n";
         return s;
       }()},
      {"a line too long", "12345678\r#U\r\n\r\n" + longLine + "\r\nafter\r\n"},
      {"a long line of zero bytes",
       "12345678\r#U\r\n\n" + std::string(3 * InputReader::maxLineLength, '\0') + "x\n\r\n\r\n"},
  };
  for (const auto& c : kCases) {
    expectChunksAgree(c.document, {}, c.name);
    if (HasFatalFailure()) return;
    for (std::size_t at : {c.document.size() / 3, c.document.size() - 1}) {
      LinesSetup setup;
      setup.failReadingAt = at;
      expectChunksAgree(c.document, setup, std::string(c.name) + ", reading fails at " + std::to_string(at));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_FALSE(testkit::runLines(kCases[3].document, nullptr).failure.empty());
}

TEST(LineChunks, ABreakAtAnyLineStopsBothAtTheSamePlace) {
  const std::string document = generatedDocument(5, false);
  const auto lines = static_cast<std::int64_t>(testkit::runLines(document, nullptr).starts.size());
  ASSERT_GT(lines, 3);
  for (std::int64_t line = 1; line <= lines; ++line) {
    LinesSetup setup;
    setup.breakAtLine = line;
    expectChunksAgree(document, setup, "break at line " + std::to_string(line));
    ASSERT_TRUE(testkit::runLines(document, nullptr, setup).broken);
    if (HasFatalFailure()) return;
  }
}

TEST(LineChunks, AFailureOfTranslationAtAnyLineCutsBothAtTheSamePlace) {
  const std::string clean = generatedDocument(8, false);
  std::vector<std::size_t> lineEnds;
  for (std::size_t at = clean.find("\r\n"); at != std::string::npos; at = clean.find("\r\n", at + 2))
    lineEnds.push_back(at);
  for (const std::size_t end : lineEnds) {
    std::string document = clean;
    document.insert(end, "#U\f#%");
    expectChunksAgree(document, {}, "failure before byte " + std::to_string(end));
    ASSERT_FALSE(testkit::runLines(document, nullptr).failure.empty());
    if (HasFatalFailure()) return;
  }
}

TEST(LineChunks, AFailureOfReadingAtAnyByteCutsBothAtTheSamePlace) {
  const std::string document = generatedDocument(13, false);
  for (std::size_t at = 8; at <= document.size(); ++at) {
    LinesSetup setup;
    setup.failReadingAt = at;
    expectChunksAgree(document, setup, "reading fails at byte " + std::to_string(at));
    if (HasFatalFailure()) return;
  }
  LinesSetup late;
  late.failReadingAt = document.size() / 2;
  EXPECT_FALSE(testkit::runLines(document, nullptr, late).failure.empty());
}

// A chunk's results go out each kind at once, so a write that fails stops
// the chunked loop at the same output byte with the same failure, while
// the log and the notices hold what the lines one by one give up to some
// line at most: never a byte that loop would not write, never one out of order.
TEST(LineChunks, AFailingOutputStopsBothAtTheSameByte) {
  const std::string document = generatedDocument(21, false);
  const LinesRun whole = testkit::runLines(document, nullptr);
  ASSERT_GT(whole.output.size(), 200u);
  ASSERT_FALSE(whole.log.empty());
  ASSERT_FALSE(whole.console.empty());
  for (std::size_t at = 0; at < whole.output.size(); at += 11) {
    LinesSetup setup;
    setup.failOutputAt = at;
    const LinesRun oneByOne = testkit::runLines(document, nullptr, setup);
    ASSERT_EQ(oneByOne.output, whole.output.substr(0, at));
    for (const Chunking& chunking : chunkings()) {
      LinesSetup chunked = setup;
      chunked.oneByOneFirst = chunking.oneByOneFirst;
      chunked.asThePrograms = chunking.asThePrograms;
      chunked.screenless = chunking.screenless;
      const LinesRun run = testkit::runLines(document, &chunking.chunks, chunked);
      const std::string context = "output fails at " + std::to_string(at) + ", " + describe(chunking);
      ASSERT_EQ(run.output, oneByOne.output) << context;
      ASSERT_EQ(run.failure, oneByOne.failure) << context;
      ASSERT_EQ(whole.log.compare(0, run.log.size(), run.log), 0) << context;
      ASSERT_LE(run.console.size(), whole.console.size()) << context;
      ASSERT_TRUE(std::equal(run.console.begin(), run.console.end(), whole.console.begin())) << context;
    }
  }
}

TEST(LineChunks, SavedFuzzInputsComeOutAsLineByLine) {
  std::size_t documents = 0;
  for (const char* corpus : {"convert", "translate", "chunks"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VEL2LIS_FUZZ_CORPUS) / corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      if (documents++ % 4 != 0) continue;  // a quarter of them: every form of the join is met long before
      expectChunksAgree(bytes, {}, entry.path().string());
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(documents, 100u);
}

}  // namespace
}  // namespace vel2lis
