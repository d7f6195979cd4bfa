// Cuts a document into chunks at line ends, in document order, with no
// threads of its own: each chunk ends after a CR that surely ends a line,
// or, where the bytes beside CRs tell none, where reading its lines finds
// the last one that ends in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/chunk.hpp"
#include "input/input_reader.hpp"

namespace vel2lis {

// Where a line surely starts in text that starts with one, from the bytes
// around a CR alone: after a CR that follows no LF (a CR right after a run
// of LF bytes belongs to the line) and whose next byte is known, and after
// the LF that follows it, if one does. 0 when text holds no such CR at or
// after from.
std::size_t lastSureLineStart(std::string_view text, std::size_t from);

class ChunkCutter {
 public:
  // The sizes are LineChunks's; the first line cut is numbered firstLineNumber.
  ChunkCutter(InputReader& input, std::size_t chunkBytes, std::size_t cutByReadingFrom, std::int64_t firstLineNumber);

  // Fills chunk with the next lines of the document, read and numbered;
  // what follows the last is carried to the next chunk. False when the
  // input has nothing more to give (its end, or a failure kept in chunk).
  bool cutNext(Chunk& chunk);

 private:
  bool fill(Chunk& chunk);
  bool readMore(Chunk& chunk, std::size_t count);
  std::size_t cutByReading(Chunk& chunk);
  void cutIntoLines(Chunk& chunk);

  InputReader& input_;
  const InputReader::LineRules rules_;
  const std::size_t chunkBytes_;
  const std::size_t cutByReadingFrom_;
  std::int64_t nextLineNumber_;
  RawText carried_;
};

}  // namespace vel2lis
