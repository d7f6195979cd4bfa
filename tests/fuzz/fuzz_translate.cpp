// Translate line on one line: never crashes, never moves backwards, and
// always writes exactly what the plain character-by-character scan writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/failure.hpp"
#include "recording_target.hpp"
#include "reference_translate.hpp"

namespace {

using namespace vel2lis;

// The fast scan writes through a small buffer, as into the output channel.
struct Result {
  explicit Result(std::size_t bufferSize) : target(bufferSize) {}
  testkit::RecordingTarget target;
  ConversionState state;
  bool failed = false;
};

void run(Result& result, const std::string& line, bool reference) {
  result.state.currentLine = line;
  result.state.position = (!line.empty() && line[0] == ' ') ? 1 : 0;
  try {
    if (reference) {
      testkit::referenceTranslateLine(result.state, result.target);
    } else {
      translateLine(result.state, result.target);
    }
  } catch (const Failure&) {
    result.failed = true;
  }
  result.target.flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 32766) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  Result fast(1 + size % 97), plain(0);
  run(fast, line, false);
  run(plain, line, true);
  if (fast.failed != plain.failed || fast.target.output != plain.target.output ||
      fast.target.log != plain.target.log || fast.target.screen.allLines() != plain.target.screen.allLines() ||
      fast.state.bookmarkCount != plain.state.bookmarkCount || fast.state.styleToggle != plain.state.styleToggle) {
    std::abort();
  }
  if (!fast.failed && fast.state.position <= static_cast<std::int32_t>(line.size())) std::abort();
  return 0;
}
