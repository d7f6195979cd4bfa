// What the command tail asks for before it is taken as a document's name:
// a tail that is exactly a help or version option is answered on standard
// output and converts nothing.
#pragma once

#include <optional>
#include <string_view>

namespace vel2lis {

// The help or the version text the tail asks for (after its leading
// spaces), or nothing when the tail names a document.
std::optional<std::string_view> informationAsked(std::string_view commandTail);

}  // namespace vel2lis
