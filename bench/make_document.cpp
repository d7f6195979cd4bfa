// make-document typical|worst|quiet SIZE_MB OUTPUT: writes a benchmark document
// (quiet: the worst case's share of rule bytes, none of them logged or noticed).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document_generator.hpp"

int main(int argc, char** argv) {
  using namespace vel2lis::bench;
  const bool typical = argc == 4 && std::strcmp(argv[1], "typical") == 0;
  const bool quiet = argc == 4 && std::strcmp(argv[1], "quiet") == 0;
  if (argc != 4 || (!typical && !quiet && std::strcmp(argv[1], "worst") != 0)) {
    std::fprintf(stderr, "usage: make-document typical|worst|quiet SIZE_MB OUTPUT\n");
    return 2;
  }
  const double pieceShare = typical ? typicalPieceShare : worstPieceShare;
  const std::uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1'000'000ull;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  Random random;
  for (std::uint64_t written = 0; written < target;) {
    std::string line = makeLine(random, pieceShare, quiet);
    line += "\r\n";
    written += std::fwrite(line.data(), 1, line.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
