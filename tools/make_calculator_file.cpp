// make-calculator-file OUTPUT.89T [TEXT]: turns plain text (lines separated
// by LF, read from TEXT or standard input) into a TI-89 text-variable file
// whose every line is an ordinary calculator line.
//
// make-calculator-file --group OUTPUT.89G VARIABLE...
// make-calculator-file --single OUTPUT VARIABLE
//   write a group of variables, or one variable of any type. A VARIABLE is
//   FOLDER/NAME=FILE for a text variable (FILE as TEXT above) or
//   FOLDER/NAME:TYPE=FILE for a variable of the hexadecimal TYPE, whose data
//   after its length field is FILE's bytes as they are.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculator_file.hpp"

namespace {

using vel2lis::testkit::VariableToWrite;

constexpr std::string_view kUsage =
    "usage: make-calculator-file OUTPUT.89T [TEXT]\n"
    "       make-calculator-file --group OUTPUT.89G FOLDER/NAME[:TYPE]=FILE...\n"
    "       make-calculator-file --single OUTPUT FOLDER/NAME[:TYPE]=FILE\n";
constexpr std::string_view kHelp =
    "\n"
    "Writes a TI-89 text-variable file OUTPUT.89T from plain text (lines separated\n"
    "by LF, read from TEXT or standard input), each line an ordinary calculator\n"
    "line. --group writes a group of variables, --single one variable of any\n"
    "type: FOLDER/NAME=FILE is a text variable (FILE as TEXT above),\n"
    "FOLDER/NAME:TYPE=FILE a variable of the hexadecimal TYPE whose data is\n"
    "FILE's bytes as they are. An OUTPUT that starts with - is refused.\n"
    "Example: make-calculator-file BOOK.89T book.txt\n";

// An output name that starts with "-" is a mistyped option far more often
// than a file the user wants.
bool refusedOutput(const std::string& path) {
  if (!path.starts_with("-")) return false;
  std::cerr << "make-calculator-file: refusing the output name " << path << ": it starts with - (write ./" << path
            << " for such a file)\n"
            << kUsage;
  return true;
}

std::optional<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// FOLDER/NAME[:TYPE]=FILE; nothing when it does not have that form.
std::optional<VariableToWrite> parseVariable(const std::string& argument) {
  const std::size_t slash = argument.find('/');
  const std::size_t equals = argument.find('=');
  if (slash == std::string::npos || equals == std::string::npos || slash > equals) return std::nullopt;
  VariableToWrite item;
  item.folder = argument.substr(0, slash);
  item.name = argument.substr(slash + 1, equals - slash - 1);
  if (const std::size_t colon = item.name.find(':'); colon != std::string::npos) {
    try {
      item.type = static_cast<std::uint8_t>(std::stoul(item.name.substr(colon + 1), nullptr, 16));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    item.name.resize(colon);
  }
  const std::optional<std::string> content = readAll(argument.substr(equals + 1));
  if (!content) return std::nullopt;
  item.content = item.type == vel2lis::testkit::textType ? vel2lis::testkit::calculatorText(*content) : *content;
  return item;
}

int write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) {
    std::cerr << "make-calculator-file: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

int writeVariables(const std::string& mode, const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<VariableToWrite> variables;
  for (const std::string& argument : arguments) {
    std::optional<VariableToWrite> item = parseVariable(argument);
    if (!item) {
      std::cerr << "make-calculator-file: not a readable FOLDER/NAME[:TYPE]=FILE: " << argument << "\n";
      return 1;
    }
    variables.push_back(std::move(*item));
  }
  if (mode == "--single") return write(path, vel2lis::testkit::singleVariableFile(variables.front()));
  return write(path, vel2lis::testkit::groupFile(variables));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage << kHelp;
    return std::cout.flush() ? 0 : 1;
  }
  if (!args.empty() && (args[0] == "--group" || args[0] == "--single")) {
    if (args.size() < 3 || (args[0] == "--single" && args.size() != 3)) {
      std::cerr << kUsage;
      return 2;
    }
    if (refusedOutput(args[1])) return 2;
    return writeVariables(args[0], args[1], {args.begin() + 2, args.end()});
  }
  if (args.empty() || args.size() > 2) {
    std::cerr << kUsage;
    return 2;
  }
  if (refusedOutput(args[0])) return 2;
  std::optional<std::string> plain =
      args.size() == 2 ? readAll(args[1]) : std::string(std::istreambuf_iterator<char>(std::cin), {});
  if (!plain) {
    std::cerr << "make-calculator-file: cannot read " << args[1] << "\n";
    return 1;
  }
  return write(args[0], vel2lis::testkit::calculatorFile(vel2lis::testkit::calculatorText(*plain)));
}
