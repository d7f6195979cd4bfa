/*
 * Forms the output name by swapping the input's last four characters for the ending, and tells
 * which inputs must be refused. The refusal tests run in a fixed order, length first, and leave
 * the wording for a separator in the tail to its own function. The answers come from the
 * characters alone, without a look at the file system.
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

std::string_view separatorRefusal(std::string_view inputName) noexcept {
  const std::string_view lastFour = inputName.substr(inputName.size() - std::min(inputName.size(), kTxtEnding.size()));
  const std::size_t separator = lastFour.find_first_of("\\/");
  // Neither: a drive's colon ends the directory ("C:ABC").
  const char held = separator == std::string_view::npos ? ':' : lastFour[separator];
  if (held == '/')
    return "the last four characters of the name hold a \"/\": the output would be written outside its directory";
  if (held == '\\') {
    return "the last four characters of the name hold a \"\\\": the output would be written outside its directory";
  }
  return "the last four characters of the name hold a \":\": the output would be written outside its directory";
}

std::optional<std::string_view> refusedInputName(std::string_view inputPath, std::size_t nameStart,
                                                 bool txtAllowed) noexcept {
  // Clamped because substr throws when its start lies past the end, which would terminate a
  // noexcept function.
  const std::string_view base = inputPath.substr(std::min(nameStart, inputPath.size()));
  if (inputPath.size() < kTxtEnding.size()) return "name too short to form the output name";
  if (endsWithTxt(inputPath) && !txtAllowed) return "refusing a .TXT input: it would be its own output";
  // The length test above keeps this subtraction from wrapping. "C:ABC" with nameStart 2 has no
  // slash, but 2 > 5 - 4 catches its colon.
  if (outputLeavesItsDirectory(inputPath) || nameStart > inputPath.size() - kTxtEnding.size()) {
    return separatorRefusal(inputPath);
  }
  if (base.size() <= kTxtEnding.size()) return "the output name would have no base name (only .TXT)";
  return std::nullopt;
}

}  // namespace vel2lis
