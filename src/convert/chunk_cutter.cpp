#include "convert/chunk_cutter.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "platform/last_byte.hpp"

namespace vel2lis {

namespace {

constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;

// Zero bytes are dropped from lines, and a run of them acts as one does
// (it keeps a CR from a LF beside it): the same text with each run cut to
// one zero byte reads as the same lines.
void cutZeroRuns(RawText& text) {
  char* bytes = text.data();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[i] == 0 && kept > 0 && bytes[kept - 1] == 0) continue;
    bytes[kept++] = bytes[i];
  }
  text.cutTo(kept);
}

// The start of the last line that surely ends inside text, found by reading
// text's lines; 0 when none does. Throws what reading throws (a line too long).
std::size_t lastLineStartByReading(InputReader& reader, std::string_view text, const InputReader::LineRules& rules) {
  reader.readLinesOf(text, rules);
  std::size_t start = 0;
  std::string_view line;
  std::int32_t position = 0;
  while (!reader.atEndOfInput()) {
    reader.nextInputLine(line, position);
    if (reader.textTaken() < text.size()) start = reader.textTaken();
  }
  return start;
}

// Reads the next line of the chunk's text; false at its end or when
// reading fails (the failure is kept for the join).
bool readChunkLine(Chunk& chunk) {
  try {
    chunk.readFailedBeforeLineStart = true;
    if (chunk.lineReader.atEndOfInput()) return false;
    chunk.readFailedBeforeLineStart = false;
    std::string_view line;
    std::int32_t position = 0;
    chunk.lineReader.nextInputLine(line, position);
    chunk.addLine(line, position);
    return true;
  } catch (const Failure&) {
    chunk.readFailure = std::current_exception();
    return false;
  }
}

}  // namespace

std::size_t lastSureLineStart(std::string_view text, std::size_t from) {
  for (std::size_t end = text.size(); end >= 2 && end - 2 >= from;) {
    const char* found = findLastByte(text.data() + from, end - 1 - from, kCr);
    if (found == nullptr) return 0;
    const auto cr = static_cast<std::size_t>(found - text.data());
    if (cr == 0 || text[cr - 1] != kLf) return cr + 1 + (text[cr + 1] == kLf ? 1 : 0);
    end = cr + 1;
  }
  return 0;
}

ChunkCutter::ChunkCutter(InputReader& input, std::size_t chunkBytes, std::size_t cutByReadingFrom,
                         std::int64_t firstLineNumber)
    : input_(input),
      rules_(input.lineRules()),
      chunkBytes_(std::max<std::size_t>(chunkBytes, 1)),
      cutByReadingFrom_(std::max(cutByReadingFrom, chunkBytes_)),
      nextLineNumber_(firstLineNumber) {}

bool ChunkCutter::cutNext(Chunk& chunk) {
  chunk.clear();
  const bool more = fill(chunk);
  cutIntoLines(chunk);
  chunk.firstLineNumber = nextLineNumber_;
  nextLineNumber_ += static_cast<std::int64_t>(chunk.lines.size());
  return more;
}

// Takes the bytes carried over and as much more of the document as makes
// chunkBytes, then cuts after the last line that surely ends in them.
bool ChunkCutter::fill(Chunk& chunk) {
  RawText& text = chunk.text;
  text.assign(carried_.view());
  carried_.cutTo(0);
  std::size_t wanted = chunkBytes_;
  std::size_t searchedTo = 0;
  std::size_t readFrom = cutByReadingFrom_;
  for (;;) {
    if (text.size() >= wanted) {
      // A cut near the start would carry nearly all the text over to the
      // next chunk, again and again: the chunk takes at least half its size.
      const std::size_t from = std::max(searchedTo > 0 ? searchedTo - 1 : 0, chunkBytes_ / 2);
      std::size_t cut = lastSureLineStart(text.view(), from);
      searchedTo = text.size();
      if (cut == 0 && text.size() >= readFrom) {
        cut = cutByReading(chunk);
        if (cut == text.size()) return false;  // a line too long: the input ends with it
        searchedTo = text.size();
        readFrom = std::max(readFrom, 2 * text.size());
      }
      if (cut > 0) {
        carried_.assign(text.view().substr(cut));
        text.cutTo(cut);
        return true;
      }
      wanted = text.size() + std::max<std::size_t>(chunkBytes_ / 4, 1);
    }
    if (!readMore(chunk, wanted - text.size())) return false;
  }
}

bool ChunkCutter::readMore(Chunk& chunk, std::size_t count) {
  try {
    const std::size_t got = input_.takeText(chunk.text.roomFor(count), count);
    chunk.text.added(got);
    return got > 0;
  } catch (const Failure&) {
    chunk.failureAtEnd = std::current_exception();
    return false;
  }
}

// Where no CR tells a line end (lines of LF bytes, empty lines, zero
// bytes), the lines are read to find one; the text's size when a line is
// too long.
std::size_t ChunkCutter::cutByReading(Chunk& chunk) {
  cutZeroRuns(chunk.text);
  try {
    return lastLineStartByReading(chunk.lineReader, chunk.text.view(), rules_);
  } catch (const Failure&) {
    return chunk.text.size();
  }
}

void ChunkCutter::cutIntoLines(Chunk& chunk) {
  chunk.lineReader.readLinesOf(chunk.text.view(), rules_, chunk.failureAtEnd);
  while (readChunkLine(chunk)) {
  }
  chunk.lineEndsSeen = chunk.lineReader.lineEndsSeen();
}

}  // namespace vel2lis
