// Documents for measuring the converter: French-looking prose in lines of
// 40 to 300 bytes separated by CR LF, with a chosen share of bytes that need
// a rule (escapes, codes, page breaks). Deterministic: the same arguments
// give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vel2lis::bench {

class Random {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t limit) { return static_cast<std::size_t>(next() % limit); }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

constexpr std::string_view kWords[] = {
    "le",       "la",        "les",    "un",        "une",      "des",     "calculatrice", "livre",
    "chapitre", "page",      "texte",  "lire",      "et",       "de",      "en",           "pour",
    "sur",      "avec",      "dans",   "nombre",    "fonction", "graphe",  "matrice",      "equation",
    "resultat", "touche",    "ecran",  "programme", "variable", "memoire", "exemple",      "lecon",
    "derivee",  "integrale", "limite", "suite",     "vecteur",  "angle",   "courbe",       "point"};

// Pieces that need a rule; none of them makes the conversion fail.
constexpr std::string_view kSpecials[] = {"$",  "\\", "\xA8", "\xA9", "\x97", "\xD7",  "\x1B",  "\f",       "#W", "#U",
                                          "#N", "#1", "#2",   "#3",   "##",   "#C065", "#C233", "#Lvoir#L", "#x"};
constexpr std::string_view kLineStarts[] = {"&C", "&M", "&&", "&=", "&-", "&L", "&E"};
// The same without the pieces that log or show a notice every time they occur.
constexpr std::string_view kQuietSpecials[] = {"$",  "\\", "\xA8", "\xA9", "\x97", "\xD7", "\x1B",  "\f",   "#W",
                                               "#U", "#N", "#1",   "#2",   "#3",   "##",   "#C065", "#C233"};
constexpr std::string_view kQuietLineStarts[] = {"&&", "&=", "&-", "&E"};

template <std::size_t N>
std::string_view pick(Random& random, const std::string_view (&choices)[N]) {
  return choices[random.below(N)];
}

// Whole pieces only, so that no code is ever cut in half at the line end.
// A quiet line has no piece that logs or shows a notice each time.
inline std::string makeLine(Random& random, double pieceShare, bool quiet = false) {
  const std::size_t length = 40 + random.below(241);
  std::string line;
  line.reserve(320);
  if (random.next() % 1'000'000 < static_cast<std::uint64_t>(pieceShare * 1e6)) {
    line += quiet ? pick(random, kQuietLineStarts) : pick(random, kLineStarts);
  }
  const auto threshold = static_cast<std::uint64_t>(pieceShare * 1e6);
  while (line.size() < length) {
    if (random.next() % 1'000'000 < threshold) {
      line += quiet ? pick(random, kQuietSpecials) : pick(random, kSpecials);
    } else {
      line += pick(random, kWords);
    }
    line += ' ';
  }
  return line;
}

}  // namespace vel2lis::bench

namespace vel2lis::bench {

// About 1 % of the bytes need a rule in a typical document, 20 % in the worst case.
inline constexpr double typicalPieceShare = 0.025;
inline constexpr double worstPieceShare = 0.75;

inline std::string makeDocument(std::uint64_t bytes, double pieceShare, bool quiet = false) {
  Random random;
  std::string document;
  document.reserve(bytes + 400);
  while (document.size() < bytes) {
    document += makeLine(random, pieceShare, quiet);
    document += "\r\n";
  }
  return document;
}

}  // namespace vel2lis::bench
