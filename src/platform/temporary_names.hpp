// The names of the temporary files an output is written to before it is
// put in place: ".NAME.vel2lis-HOST-PID-XXXXXX" beside it. The host and the
// process id tell a later run whether the run that made one is gone (killed
// before it could remove it); the name always fits a directory entry, the
// output's name being shortened in its copy when need be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vel2lis {

// The longest name of a directory entry the systems take, in bytes.
inline constexpr std::size_t kLongestEntryName = 255;

// The host's name as temporaries carry it: no "/" nor control bytes, at
// most 32 bytes.
std::string hostTag(std::string_view hostName);
// The start of the temporaries of the output named outputBase, up to the
// process id: ".NAME.vel2lis-HOST-".
std::string temporaryPrefix(std::string_view outputBase, std::string_view host);
// The pattern of a temporary of that output, its random part "XXXXXX".
std::string temporaryPattern(std::string_view outputBase, std::string_view host, std::uint64_t processId);
// The process that made a temporary of that output on that host, when
// entryName is one.
std::optional<std::uint64_t> temporaryMaker(std::string_view entryName, std::string_view outputBase,
                                            std::string_view host);

}  // namespace vel2lis
