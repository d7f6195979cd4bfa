// Translate line on one line: never crashes, never moves backwards, and
// always writes exactly what the plain character-by-character scan writes,
// with every form of window masks the processor has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reference_translate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vel2lis;
  if (size > 32766) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  testkit::TranslatedLine plain;
  testkit::translateWith(testkit::Scan::reference, plain, line);
  // Every form of the window scan, each through a small buffer, as into the output channel.
  for (const testkit::Scan scan : testkit::windowScans()) {
    testkit::TranslatedLine fast(1 + size % 97);
    testkit::translateWith(scan, fast, line);
    if (fast.failed != plain.failed || fast.recorder.output != plain.recorder.output ||
        fast.recorder.log != plain.recorder.log ||
        fast.recorder.screen.allLines() != plain.recorder.screen.allLines() ||
        fast.state.bookmarkCount != plain.state.bookmarkCount || fast.state.styleToggle != plain.state.styleToggle) {
      std::abort();
    }
    if (!fast.failed && fast.state.position <= static_cast<std::int32_t>(line.size())) std::abort();
  }
  return 0;
}
