// The straightforward converter the figures are compared with: a buffered
// byte-at-a-time loop with a token table for the seven escape bytes, and
// nothing else (no codes, no log, no console). byte-loop IN OUT
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: byte-loop IN OUT\n", stderr);
    return 2;
  }
  std::array<std::string_view, 256> tokens{};
  tokens[0x97] = "\\151";
  tokens[0xD7] = "\\215";
  tokens[0xA8] = "\\169";
  tokens[0xA9] = "\\169";
  tokens[0x1B] = "\\27";
  tokens[0x24] = "\\36";
  tokens[0x5C] = "\\\\";
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (in == nullptr || out == nullptr) return 1;
  static char input[65536];
  std::string output;
  output.reserve(4 * sizeof input);
  for (std::size_t got; (got = std::fread(input, 1, sizeof input, in)) > 0;) {
    output.clear();
    for (std::size_t i = 0; i < got; ++i) {
      const auto byte = static_cast<unsigned char>(input[i]);
      if (tokens[byte].empty()) {
        output += input[i];
      } else {
        output += tokens[byte];
      }
    }
    if (std::fwrite(output.data(), 1, output.size(), out) != output.size()) return 1;
  }
  return std::fclose(out) == 0 && std::fclose(in) == 0 ? 0 : 1;
}
