// The line loop in chunks on one document: whatever the bytes, the chunk
// size and the number of workers, it gives exactly what the line loop one
// line after the other gives, failures included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chunked_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vel2lis;
  if (size < 2 || size > 200'000) return 0;
  // The first two bytes choose the chunking; the rest is the document.
  LineChunks chunks;
  chunks.chunkBytes = std::size_t{1} + std::size_t{data[0]} % 64 * (data[0] >= 128 ? 50 : 1);
  chunks.workers = data[1] % 4;
  // Half of them cut by reading their lines wherever no CR tells a line end.
  if (data[0] & 1) chunks.cutByReadingFrom = std::size_t{1} + data[1] % 7 * 20;
  testkit::LinesSetup setup;
  if (data[1] & 4) setup.oneByOneFirst = data[0] % 100;
  setup.asThePrograms = (data[0] & 2) != 0;
  if (data[1] & 8) setup.breakAtLine = 1 + data[1] / 16;
  const std::string document(reinterpret_cast<const char*>(data) + 2, size - 2);
  testkit::LinesSetup oneByOne = setup;
  oneByOne.oneByOneFirst = 0;
  if (testkit::runLines(document, &chunks, setup) != testkit::runLines(document, nullptr, oneByOne)) std::abort();
  return 0;
}
