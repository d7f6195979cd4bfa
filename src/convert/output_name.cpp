/*
 * Forms the converted document's name by swapping the last four characters for the ending,
 * whatever they are: "A.VEL" gives "A.TXT". The refusal check returns views of string literals, so
 * its answer outlives the call.
 */
#include "convert/output_name.hpp"

#include <algorithm>

namespace vel2lis {

bool endsWithTxt(std::string_view inputName) noexcept { return inputName.ends_with(kTxtEnding); }

bool outputLeavesItsDirectory(std::string_view inputName) noexcept {
  if (inputName.size() < kTxtEnding.size()) return false;
  return inputName.substr(inputName.size() - kTxtEnding.size()).find_first_of("\\/") != std::string_view::npos;
}

std::optional<std::string> outputNameFor(std::string_view inputName) {
  if (inputName.size() < kTxtEnding.size()) return std::nullopt;
  std::string output(inputName.substr(0, inputName.size() - kTxtEnding.size()));
  output += kTxtEnding;
  return output;
}

std::optional<std::string_view> refusedInputName(std::string_view inputPath, std::size_t nameStart) noexcept {
  const std::string_view base = inputPath.substr(std::min(nameStart, inputPath.size()));
  // This comes before the subtraction below, which would wrap around for fewer than four
  // characters.
  if (inputPath.size() < kTxtEnding.size()) return "name too short to form the output name";
  if (endsWithTxt(inputPath)) return "refusing a .TXT input: it would be its own output";
  // The nameStart test also catches a drive's colon: for "C:ABC" it is 2, more than 5 - 4, so the
  // cut would remove the colon.
  if (outputLeavesItsDirectory(inputPath) || nameStart > inputPath.size() - kTxtEnding.size()) {
    return "the last four characters of the name hold a \"/\": the output would be written outside its directory";
  }
  if (base.size() <= kTxtEnding.size()) return "the output name would have no base name (only .TXT)";
  return std::nullopt;
}

}  // namespace vel2lis
