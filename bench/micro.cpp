// Micro-benchmarks of the two hot loops on in-memory buffers: the reader's
// line splitting and translate line.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "document_generator.hpp"
#include "convert/conversion_state.hpp"
#include "input/input_reader.hpp"
#include "memory_files.hpp"
#include "translate/translate.hpp"

namespace {

using namespace vel2lis;

constexpr std::uint64_t kDocumentBytes = 8'000'000;

// The quiet document: the worst case's share of rule bytes, none of them noticed or logged.
constexpr double kQuiet = -1;

// The first call builds all three documents, about 24 MB kept until exit. Comparing doubles with
// == holds because callers pass the very constants tested here; a share that matches neither gives
// the worst document.
const std::string& document(double pieceShare) {
  static const std::string typical = bench::makeDocument(kDocumentBytes, bench::typicalPieceShare);
  static const std::string worst = bench::makeDocument(kDocumentBytes, bench::worstPieceShare);
  static const std::string quiet = bench::makeDocument(kDocumentBytes, bench::worstPieceShare, true);
  if (pieceShare == kQuiet) return quiet;
  return pieceShare == bench::typicalPieceShare ? typical : worst;
}

void readerLines(benchmark::State& state, double pieceShare) {
  const std::string& bytes = document(pieceShare);
  testkit::MemoryFileSystem files;
  files.files["DOC.89T"] = bytes;
  // Each pass opens a new reader, since the loop below runs the last one to the end of its input;
  // opening is thus part of the measured time.
  for (auto _ : state) {
    InputReader reader;
    reader.openInput(files, "DOC.89T");
    std::string_view line;
    std::int32_t position = 0;
    reader.skipCalculatorHeader();
    std::size_t total = 0;
    while (!reader.atEndOfInput()) {
      reader.nextInputLine(line, position);
      total += line.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Buffers output as the output channel does, and only counts full buffers.
class CountingSink final : public TextSink {
 public:
  CountingSink() { useBuffer(buffer_.data(), buffer_.size()); }
  std::size_t written() const { return written_ + pending().size(); }

 private:
  // Pending bytes must be counted before emptyBuffer drops them. With 65,530 pending, a 6-byte
  // write would fill the buffer, so it comes here: 65,536 are added and the buffer restarts empty.
  void overflow(std::string_view bytes) override {
    written_ += pending().size() + bytes.size();
    emptyBuffer();
  }
  std::array<char, 64 * 1024> buffer_{};
  std::size_t written_ = 0;
};

struct CountingTarget final : TranslationTarget {
  // Bases are built before members, so sink does not exist yet: the base constructor may keep this
  // reference but not use it.
  CountingTarget() : TranslationTarget(sink) {}
  CountingSink sink;
  std::size_t written = 0;
  void writeLogLine(std::string_view text) override { written += text.size(); }
  void showNotice(int, std::string_view, std::int32_t* onceFlag) override {
    if (onceFlag != nullptr) *onceFlag = 1;
  }
};

void translateLines(benchmark::State& state, double pieceShare) {
  std::vector<std::string> lines;
  const std::string& bytes = document(pieceShare);
  // Splitting stays outside the timed loop. It relies on makeDocument ending every line with CR
  // LF: a first line of 45 bytes gives end 45 and next start 47, and the last start equals the
  // size.
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  // One state and one target serve all passes, so what translateLine leaves in them carries over;
  // only the line and position are set anew.
  ConversionState conversion;
  CountingTarget target;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      conversion.currentLine = line;
      conversion.position = 0;
      translateLine(conversion, target);
    }
  }
  benchmark::DoNotOptimize(target.written + target.sink.written());
  // Counts the document's full size, CR LF included, though the lines translated lack them, so
  // rates compare with readerLines.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK_CAPTURE(readerLines, typical, bench::typicalPieceShare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readerLines, worst, bench::worstPieceShare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translateLines, typical, bench::typicalPieceShare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translateLines, worst, bench::worstPieceShare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(translateLines, quiet, kQuiet)->Unit(benchmark::kMillisecond);

}  // namespace
