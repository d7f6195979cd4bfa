// The reader must deliver the same lines, or fail the same way, however its
// reads split the document. The first byte of the input chooses the split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "input/input_reader.hpp"
#include "memory_files.hpp"
#include "base/failure.hpp"

namespace {

using namespace vel2lis;

// Equality covers all three fields, so two runs that fail alike but after different lines still
// differ.
struct Delivered {
  std::vector<std::string> lines;
  std::vector<std::int32_t> positions;
  // Stays empty when the reader reaches the end of the document.
  std::optional<FailureKind> failure;
  bool operator==(const Delivered&) const = default;
};

Delivered readAll(const std::string& document, std::vector<std::size_t> chunks, std::size_t bufferSize) {
  testkit::MemoryFileSystem files;
  files.files["DOC.89T"] = document;
  files.readChunks = std::move(chunks);
  InputReader reader(bufferSize);
  Delivered result;
  std::string_view line;
  std::int32_t position = 0;
  // Lines delivered before a failure stay in the result. Any other exception type escapes and
  // counts as a crash.
  try {
    reader.openInput(files, "DOC.89T");
    reader.skipCalculatorHeader();
    while (!reader.atEndOfInput()) {
      reader.nextInputLine(line, position);
      // Checked on every line, since a fault shared by both runs would compare equal.
      if (line.size() > InputReader::maxLineLength || line.find('\0') != std::string_view::npos) std::abort();
      // The view owns no text, so it is copied before the next read.
      result.lines.emplace_back(line);
      result.positions.push_back(position);
    }
  } catch (const Failure& failure) {
    result.failure = failure.kind();
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t pattern = data[0];
  const Delivered whole = readAll(document, {}, 64 * 1024);
  // With a first byte of 100 the chunk sizes are 3, 5 and 64 and the buffer holds 10 bytes. The
  // added 1 keeps every size above zero.
  const Delivered chunked = readAll(document, {pattern % 7 + 1, pattern / 7 % 5 + 1, 64}, pattern % 13 + 1);
  if (!(whole == chunked)) std::abort();
  return 0;
}
