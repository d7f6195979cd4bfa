// The line loop run over a document in memory, one line after the other or
// in chunks, with everything it gives kept for comparison: what the chunks
// give must be what the lines one by one give, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/line_chunks.hpp"

namespace vel2lis::testkit {

struct LinesRun {
  std::string output;
  std::string log;  // the log lines, each followed by CR LF
  std::string messages;  // the log lines shown as messages, when the target shows them
  std::vector<std::string> console;
  int slot = 0;
  std::int64_t bookmarkCount = 0;
  std::int32_t styleToggle = 0;
  std::int32_t flags[3] = {};
  // Each announced line start: its number, and the length of the line
  // before it as the state held it then.
  std::vector<std::pair<std::int64_t, std::size_t>> starts;
  // After a type mark that refuses its number, the state's line and scan
  // position, from which the failure is told.
  std::string lastLine;
  std::int32_t position = 0;
  std::string failure;  // what() of a failure, empty when none
  bool broken = false;  // the break asked for was taken

  bool operator==(const LinesRun&) const = default;
};

struct LinesSetup {
  std::int64_t breakAtLine = 0;  // a break is asked for when this line starts (0: never)
  std::size_t failReadingAt = SIZE_MAX;  // reading the document fails at this byte
  std::size_t outputBuffer = 13;  // a small buffer: tokens meet its end everywhere
  // The output takes this many bytes, then fails as a full disk does (the
  // output is then unbuffered, so that it fails at the same byte however
  // it is written).
  std::size_t failOutputAt = SIZE_MAX;
  // In chunks: the lines up to this many bytes go one by one first, as when
  // the conversion measures whether sharing pays.
  std::int64_t oneByOneFirst = 0;
  // The target takes log lines as bytes (and shows them as messages) and
  // notices with their glyphs encoded, as the programs' targets do.
  bool asThePrograms = false;
  // The target has no screen, as the batch program's: notices only set their once-flags.
  bool screenless = false;
};

// chunks null: one line after the other.
LinesRun runLines(std::string_view document, const LineChunks* chunks, const LinesSetup& setup = {});

}  // namespace vel2lis::testkit
