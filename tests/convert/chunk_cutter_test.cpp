/*
 * Checks that a document cut into chunks for separate handling still gives the bytes, lines and
 * line numbers of a plain reading. Most tests run a ChunkCutter over an InputReader on a file in
 * memory, gather every chunk into a Cut, and compare it with the lines that a second reader takes
 * one by one. The search for a line start that is certain from nearby bytes is tested by itself on
 * short texts. The last test replaces the file with one whose reads fail partway, to see that the
 * bytes before the failure still arrive.
 */
#include "convert/chunk_cutter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "memory_files.hpp"

namespace vel2lis {
namespace {

using namespace std::string_literals;

// from is where the search may begin and start is the expected answer. An answer of 0 means that
// no sure start was found, even where from is greater than 0.
struct SureStartCase {
  const char* name;
  std::string text;
  std::size_t from;
  std::size_t start;
};

TEST(LastSureLineStart, FromTheBytesAroundACrAlone) {
  // A line start is sure only when the bytes on both sides of a CR settle it. In "ab\r\ncd" the LF
  // belongs to the CR, so the next line starts at 4. In "ab\r" an LF might still follow, so the CR
  // cannot be used. In "a\rb\n\rcd" the CR at 4 comes after an LF and ends no line, so the answer
  // falls back to the CR at 1 and is 2.
  const SureStartCase cases[] = {
      {"no CR", "abc\ndef", 0, 0},
      {"CR LF in the middle", "ab\r\ncd", 0, 4},
      {"CR alone in the middle", "ab\rcd", 0, 3},
      {"the last of several", "a\r\nb\r\nc", 0, 6},
      {"CR as the last byte: its next byte is not known", "ab\r", 0, 0},
      {"CR LF at the end", "ab\r\n", 0, 4},
      {"CR after an LF belongs to the line", "ab\n\rcd", 0, 0},
      {"CR after an LF skipped for the one before", "a\rb\n\rcd", 0, 2},
      {"CR at the very start ends an empty line", "\rab", 0, 1},
      {"CR before from is not looked at", "a\rbcdef", 2, 0},
      {"CR at from is", "a\rbcdef", 1, 2},
  };
  for (const SureStartCase& c : cases) {
    EXPECT_EQ(lastSureLineStart(c.text, c.from), c.start) << c.name;
  }
}

// texts and firstLines have one entry for each chunk and share their index; lines runs on across
// the chunks without marking where one ends.
struct Cut {
  std::vector<std::string> texts;  // each chunk's bytes
  std::vector<std::int64_t> firstLines;
  std::vector<std::string> lines;  // every chunk's lines, in order
  bool failedAtEnd = false;
};

// Cuts the whole document and records every chunk. Numbering starts at 7, so a cutter that ignored
// the number it was given would be noticed.
Cut cutAll(const std::string& document, std::size_t chunkBytes, std::size_t cutByReadingFrom,
           std::vector<std::size_t> readSizes = {}) {
  testkit::MemoryFileSystem files;
  files.files["DOC.TXT"] = document;
  files.readChunks = std::move(readSizes);
  InputReader input(64);
  input.openInput(files, "DOC.TXT");
  ChunkCutter cutter(input, chunkBytes, cutByReadingFrom, 7);
  Cut cut;
  Chunk chunk;
  // cutNext returns false together with the last chunk, which is filled like the others, so the
  // chunk is recorded before the loop tests more. The same Chunk is used for every call, hence the
  // copies of its text and lines.
  for (bool more = true; more;) {
    more = cutter.cutNext(chunk);
    cut.texts.emplace_back(chunk.text.view());
    cut.firstLines.push_back(chunk.firstLineNumber);
    for (const ChunkLine& line : chunk.lines) cut.lines.emplace_back(chunk.line(line));
    cut.failedAtEnd = cut.failedAtEnd || chunk.failureAtEnd != nullptr || chunk.readFailure != nullptr;
    // Guards against a cutter that never ends. The expectation only records the failure and the
    // break leaves the loop; an ASSERT cannot be used in a function that returns a value.
    EXPECT_LT(cut.texts.size(), 10'000u) << "the cutter does not come to the input's end";
    if (cut.texts.size() >= 10'000u) break;
  }
  return cut;
}

// The yardstick for the chunks' lines: a fresh reader takes the document line by line with no
// cutter involved. Each line arrives as a view and is copied before the next read. An empty
// document gives no lines.
std::vector<std::string> linesOneByOne(const std::string& document) {
  testkit::MemoryFileSystem files;
  files.files["DOC.TXT"] = document;
  InputReader input(64);
  input.openInput(files, "DOC.TXT");
  std::vector<std::string> lines;
  std::string_view line;
  std::int32_t position = 0;
  while (!input.atEndOfInput()) {
    input.nextInputLine(line, position);
    lines.emplace_back(line);
  }
  return lines;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += piece;
  return all;
}

struct DocumentCase {
  const char* name;
  std::string document;
};

// Whatever the document, the chunks are its bytes in order, each but the
// last ending where a line ends, and their lines are the lines read one by one,
// numbered on from the first number given.
TEST(ChunkCutter, ChunksAreTheDocumentCutAtLineEndsAndNumberedInOrder) {
  // The zero-byte document needs the s suffix, as a plain literal would end at its first zero when
  // made into a string. The last document has lines of 0 to 36 characters and ends without a line
  // end.
  const DocumentCase cases[] = {
      {"CR LF lines", repeated("a line of text\r\n", 300)},
      {"CR lines", repeated("short\r", 500)},
      {"empty lines", repeated("\r\n", 700)},
      {"LF runs before CRs", repeated("x\n\n\r\n", 400)},
      {"zero bytes around line ends", repeated("ab\0\r\0\ncd\r\n"s, 200)},
      {"no line end at all", std::string(900, 'z')},
      {"lines of every length",
       [] {
         std::string text;
         for (int i = 0; i < 200; ++i) text += std::string(static_cast<std::size_t>(i % 37), 'q') + "\r\n";
         return text + "last, unended";
       }()},
  };
  for (const DocumentCase& c : cases) {
    // The sizes run from 1 byte, shorter than nearly every line, to 4096, which is more than some
    // of the documents hold. Reading for a cut starts at four times the size.
    for (const std::size_t chunkBytes : {1u, 16u, 100u, 4096u}) {
      const Cut cut = cutAll(c.document, chunkBytes, 4 * chunkBytes, {3, 50, 1});
      std::string joined;
      for (const std::string& text : cut.texts) joined += text;
      EXPECT_EQ(cut.firstLines.front(), 7) << c.name;
      // Runs of zero bytes may be cut to one where lines are read to find a cut.
      if (c.document.find('\0') == std::string::npos) {
        EXPECT_EQ(joined, c.document) << c.name << " by " << chunkBytes;
      }
      // Compared for every document, the one with zero bytes too: its chunk bytes may differ, its
      // lines may not.
      EXPECT_EQ(cut.lines, linesOneByOne(c.document)) << c.name << " by " << chunkBytes;
      EXPECT_FALSE(cut.failedAtEnd) << c.name;
      for (std::size_t i = 1; i < cut.texts.size(); ++i) {
        EXPECT_GE(cut.firstLines[i], cut.firstLines[i - 1]) << c.name;
      }
    }
  }
}

TEST(ChunkCutter, AChunkTakesAtLeastHalfItsSizeWhereLinesAreShort) {
  const std::string document = repeated("ab\r\n", 1000);
  const Cut cut = cutAll(document, 400, 1600);
  ASSERT_GT(cut.texts.size(), 2u);
  // The last chunk is left out because it takes whatever remains. For the others the lower bound
  // is half of 400, and the upper one lets a chunk run 100 bytes over.
  for (std::size_t i = 0; i + 1 < cut.texts.size(); ++i) {
    EXPECT_GE(cut.texts[i].size(), 200u) << "chunk " << i;
    EXPECT_LE(cut.texts[i].size(), 400u + 100u) << "chunk " << i;
  }
}

TEST(ChunkCutter, LineNumbersFollowTheLinesOfEachChunk) {
  const std::string document = repeated("one\r\n", 50) + repeated("\r\n", 50) + repeated("two\r", 50);
  const Cut cut = cutAll(document, 32, 128);
  ASSERT_GT(cut.texts.size(), 3u);
  // Each chunk is read again by itself to count its lines, which works only because chunks end
  // where lines end. If the first chunk held 6 lines, the second would have to start at 7 + 6 =
  // 13.
  std::int64_t expected = 7;
  for (std::size_t i = 0; i < cut.texts.size(); ++i) {
    EXPECT_EQ(cut.firstLines[i], expected) << "chunk " << i;
    expected += static_cast<std::int64_t>(linesOneByOne(cut.texts[i]).size());
  }
}

// A read that fails ends the chunk it falls in: the chunk keeps the
// failure for the join to meet after its last line, and nothing follows.
TEST(ChunkCutter, AFailureOfReadingEndsTheChunkItFallsIn) {
  class FailingFiles final : public FileSystem {
   public:
    ResolvedName resolve(std::string_view name) override { return {std::string(name), std::string(name)}; }
    std::unique_ptr<InputFile> openRead(const ResolvedName&) override { return std::make_unique<Failing>(); }
    std::unique_ptr<OutputFile> openWrite(const ResolvedName&, const WriteVetting&) override {
      throw Failure(FailureKind::accessError);
    }

   private:
    // Gives at most 10 bytes a read, nine x and a CR in each ten by offset, and throws once 1000
    // bytes are out. size still claims 5000, so the end comes from the failure and not from the
    // expected length.
    class Failing final : public InputFile {
     public:
      std::size_t read(char* buffer, std::size_t capacity) override {
        if (offset_ >= 1000) throw Failure(FailureKind::deviceError);
        const std::size_t count = std::min<std::size_t>(capacity, 10);
        for (std::size_t i = 0; i < count; ++i) buffer[i] = (offset_ + i) % 10 == 9 ? '\r' : 'x';
        offset_ += count;
        return count;
      }
      void rewind() override { offset_ = 0; }
      void seek(std::int64_t offset) override { offset_ = static_cast<std::size_t>(offset); }
      std::int64_t size() override { return 5000; }

     private:
      std::size_t offset_ = 0;
    };
  };
  FailingFiles files;
  InputReader input(64);
  input.openInput(files, "DOC.TXT");
  ChunkCutter cutter(input, 256, 1024, 1);
  Chunk chunk;
  std::size_t chunks = 0;
  std::size_t bytes = 0;
  // The loop sees only chunks that have another after them, and none of these may carry the
  // failure. The chunk that does comes with the false return, so its bytes are added after the
  // loop.
  while (cutter.cutNext(chunk)) {
    EXPECT_EQ(chunk.failureAtEnd, nullptr);
    bytes += chunk.text.size();
    ASSERT_LT(++chunks, 100u);
  }
  bytes += chunk.text.size();
  EXPECT_NE(chunk.failureAtEnd, nullptr);
  // All the bytes read before the failure are in some chunk: a failing read loses nothing that
  // came earlier.
  EXPECT_EQ(bytes, 1000u);
  EXPECT_GT(chunks, 2u);
}

}  // namespace
}  // namespace vel2lis
