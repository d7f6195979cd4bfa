// What the file code both systems share asks of each system: the parts of
// a path, and what removing the temporaries of a killed run needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

// The directory of a path ("." for a bare name) and its last name.
std::string directoryOf(const std::string& path);
std::string baseNameOf(const std::string& path);
// The mode asked for a file that replaces none: whatever the system gives a
// new file there, so that the umask is never read (that means setting it).
inline constexpr unsigned kModeOfANewFile = ~0u;

// After a read of standard input for its spool failed: returns when it is
// to be tried again, else throws the break that came with it or a Failure.
void refuseFailedSpoolRead();

// This process's id and this host's tag, in the names of temporaries.
std::uint64_t ourProcessId() noexcept;
const std::string& ourHost();
// The entries of a directory that look like temporaries of this host: dot
// files holding ".vel2lis-HOST-".
std::vector<std::string> temporariesOfThisHost(const std::string& directory);
// The name a spool for purpose is named after, as an output its temporary
// is: "vel2lis-batch-PURPOSE".
std::string spoolName(std::string_view purpose);
// Removes the entry of directory when the process that made it has ended;
// whether it did.
bool removeIfMakerIsGone(const std::string& directory, const std::string& name, std::uint64_t maker) noexcept;

}  // namespace vel2lis
