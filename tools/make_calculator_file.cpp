// make-calculator-file OUTPUT.89T [TEXT]: turns plain text (lines separated
// by LF, read from TEXT or standard input) into a TI-89 text-variable file
// whose every line is an ordinary calculator line.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "calculator_file.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: make-calculator-file OUTPUT.89T [TEXT]\n";
    return 2;
  }
  std::string plain;
  if (argc == 3) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::cerr << "make-calculator-file: cannot read " << argv[2] << "\n";
      return 1;
    }
    plain.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    plain.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << vel2lis::testkit::calculatorFile(vel2lis::testkit::calculatorText(plain));
  if (!out.flush()) {
    std::cerr << "make-calculator-file: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
