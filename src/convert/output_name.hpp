// How both programs name the converted document, and the names they refuse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vel2lis {

inline constexpr std::string_view kTxtEnding = ".TXT";

// A ".TXT" name would be its own output. Only the upper-case ending counts.
bool endsWithTxt(std::string_view inputName) noexcept;
// Whether a directory separator ("\\" or "/") stands among the last four
// characters: the output would then be written outside the input's
// directory ("DOCS\\ABC" would give "DOCS.TXT"), over a file the user never
// named.
bool outputLeavesItsDirectory(std::string_view inputName) noexcept;
// The input name less its last four characters, then ".TXT"; nothing when
// the name is shorter than four characters.
std::optional<std::string> outputNameFor(std::string_view inputName);
// Why a script's input cannot be converted under its own name, or nothing:
// too short, a ".TXT" name, a separator among the last four characters (the
// output would land in another directory: "docs/ABC" would give "docs.TXT"),
// or an output name that would have no base name (a hidden ".TXT" file).
// nameStart is where the path's last name begins, as the system reads it
// (pathNameStart): on Windows after a "\\" or a drive's colon too. With
// txtAllowed (the output goes elsewhere) a ".TXT" name is no refusal.
std::optional<std::string_view> refusedInputName(std::string_view inputPath, std::size_t nameStart,
                                                 bool txtAllowed = false) noexcept;
// The refusal of a name whose last four characters hold a separator (or a
// drive's colon), naming the one they hold.
std::string_view separatorRefusal(std::string_view inputName) noexcept;

}  // namespace vel2lis
