// make-web-documents COUNT DIR: writes COUNT generated documents into DIR for
// comparing the web page's conversion with the programs': bare texts with CR
// LF, with LF alone and with codes that fail, single calculator texts and
// groups. make-web-documents --large MB FILE writes one typical bare text,
// --log-heavy MB FILE one whose lines are mostly codes that log or show a
// notice, --small COUNT DIR COUNT typical bare texts of 4 to 8 KB, and
// --group FILE a group of three texts in two folders and a string.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "calculator_file.hpp"
#include "document_generator.hpp"

namespace {

using namespace vel2lis;

// Codes whose number does not fit its type mark: the conversion fails there.
constexpr std::string_view kFailing[] = {"#C1.5%", "#C%", "#C99999&"};

std::string lines(bench::Random& random, std::size_t count, std::string_view end, bool mayFail) {
  std::string text;
  const double share = random.below(2) == 0 ? bench::typicalPieceShare : bench::worstPieceShare;
  for (std::size_t i = 0; i < count; ++i) {
    text += bench::makeLine(random, share);
    if (mayFail && random.below(4 * count) == 0) text += kFailing[random.below(std::size(kFailing))];
    text += end;
  }
  return text;
}

std::string groupOf(bench::Random& random) {
  std::vector<testkit::VariableToWrite> variables;
  const std::size_t count = 2 + random.below(4);
  for (std::size_t i = 0; i < count; ++i) {
    testkit::VariableToWrite variable;
    variable.folder = i % 2 == 0 ? "main" : "cours";
    variable.name = "texte" + std::to_string(i);
    if (random.below(5) == 0) {
      variable.type = testkit::stringType;
      variable.content = std::string("\0abc\0\x2D", 6);
    } else {
      variable.content = testkit::calculatorText(lines(random, 1 + random.below(30), "\n", true));
    }
    variables.push_back(variable);
  }
  return testkit::groupFile(variables);
}

std::string documentNumber(bench::Random& random, int index) {
  switch (index % 5) {
    case 0: return lines(random, 1 + random.below(60), "\r\n", false);
    case 1: return lines(random, 1 + random.below(60), "\n", false);
    case 2: return lines(random, 1 + random.below(60), "\r\n", true);
    case 3: return testkit::calculatorFile(testkit::calculatorText(lines(random, 1 + random.below(60), "\n", true)));
    default: return groupOf(random);
  }
}

std::string sampleGroup() {
  using testkit::calculatorText;
  return testkit::groupFile({
      {"main", "intro", testkit::textType, calculatorText("Introduction\n#UUn titre#U et &Cun centre\nFin"), 0, 0},
      {"main", "nom", testkit::stringType, std::string("\0abc\0\x2D", 6), 0, 0},
      {"cours", "chap1", testkit::textType, calculatorText("Chapitre 1\n#Lun lien#L vers #C065\n\f\nSuite"), 0, 0},
      {"cours", "chap2", testkit::textType, calculatorText("Chapitre 2\n#1Grand#1 ## et $\n#Z"), 0, 0},
  });
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

int writeSmall(int count, const std::string& dir) {
  bench::Random random;
  for (int i = 0; i < count; ++i) {
    const std::size_t size = 4096 + random.below(4097);
    std::string text;
    while (text.size() < size) text += bench::makeLine(random, bench::typicalPieceShare) + "\r\n";
    const std::string name = dir + "/small" + std::to_string(i) + ".9xt";
    if (!writeFile(name, text.substr(0, text.rfind("\r\n", size) + 2))) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--large") == 0) {
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1'000'000ull;
    return writeFile(argv[3], bench::makeDocument(bytes, bench::typicalPieceShare)) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--log-heavy") == 0) {
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1'000'000ull;
    return writeFile(argv[3], bench::makeDocument(bytes, bench::worstPieceShare)) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--small") == 0) return writeSmall(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--group") == 0) return writeFile(argv[2], sampleGroup()) ? 0 : 1;
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: make-web-documents COUNT DIR | --large MB FILE | --log-heavy MB FILE | --small COUNT DIR | "
                 "--group FILE\n");
    return 2;
  }
  bench::Random random;
  const int count = std::atoi(argv[1]);
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(argv[2]) + "/doc" + std::to_string(i) + (i % 5 == 4 ? ".89g" : ".89t");
    if (!writeFile(name, documentNumber(random, i))) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
