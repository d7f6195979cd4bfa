// The entry table reader on any bytes: it never fails, never reads outside
// the file, gives the same description however the file's reads are split,
// and every description holds together: a reason for no table, variables
// that lie in the file one after the other, a stated problem for every
// inconsistent one, and a header step that refuses exactly groups and
// variables that are not text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "input/calculator_table.hpp"
#include "input/input_reader.hpp"
#include "memory_files.hpp"
#include "base/failure.hpp"

namespace {

using namespace vel2lis;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkVariable(const CalculatorVariable& variable, std::int64_t previousEnd, std::int64_t fileSize) {
  require(variable.blockOffset >= previousEnd && variable.blockOffset < variable.blockEnd);
  require(variable.blockEnd <= fileSize);
  require(variable.consistent() == (variable.problem == nullptr));
  require(variable.folder.size() <= 8 && variable.name.size() <= 8);
  if (!variable.blockConsistent) return;
  require(variable.blockOffset + 4 + variable.dataLength + 2 == variable.blockEnd);
  if (variable.isText()) require(variable.textStart + variable.textLength + 4 == variable.blockEnd);
}

void checkTable(const CalculatorTable& table, std::int64_t fileSize) {
  require((table.content == CalculatorContent::notATable) == (table.notATableBecause != nullptr));
  require((table.content == CalculatorContent::notATable) == table.variables.empty());
  std::int64_t previousEnd = 0;
  for (const CalculatorVariable& variable : table.variables) {
    checkVariable(variable, previousEnd, fileSize);
    previousEnd = variable.blockEnd;
  }
  if (!table.variables.empty()) require(previousEnd == fileSize);
}

bool sameTable(const CalculatorTable& a, const CalculatorTable& b) {
  if (a.content != b.content || a.variables.size() != b.variables.size()) return false;
  for (std::size_t i = 0; i < a.variables.size(); ++i) {
    const CalculatorVariable& x = a.variables[i];
    const CalculatorVariable& y = b.variables[i];
    if (x.name != y.name || x.folder != y.folder || x.blockEnd != y.blockEnd || x.consistent() != y.consistent()) {
      return false;
    }
  }
  return true;
}

// Whether the interactive program's header step refuses the file.
bool headerStepRefuses(testkit::MemoryFileSystem& files) {
  InputReader reader;
  reader.openInput(files, "DOC.89G");
  try {
    reader.skipCalculatorHeader();
  } catch (const Failure& failure) {
    return failure.kind() == FailureKind::invalidArgument;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The bytes stay where the fuzzer put them: a read past them is caught.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  ByteView view(bytes);
  const CalculatorTable table = readCalculatorTable(view);
  checkTable(table, static_cast<std::int64_t>(bytes.size()));

  testkit::MemoryFileSystem files;
  files.files["DOC.89G"] = std::string(bytes);
  files.readChunks = {std::size_t{data[0]} % 7 + 1, std::size_t{data[0]} / 7 % 5 + 1};
  auto input = files.openRead(files.resolve("DOC.89G"));
  FileBytes fileBytes(*input);
  require(sameTable(readCalculatorTable(fileBytes), table));

  require(headerStepRefuses(files) ==
          (table.content == CalculatorContent::group || table.content == CalculatorContent::oneOtherVariable));
  return 0;
}
