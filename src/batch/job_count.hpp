// How many documents a batch run converts at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vel2lis {

// Fewer jobs than wanted (at least one) when the descriptors they need are
// not there: a job that could not open its files would fail where fewer
// jobs would not.
std::size_t jobsThatFit(std::size_t wanted);

// What one job at a time takes besides the descriptors already open: its
// input, its output's temporary and that one's directory; a copy of
// standard input; the log and the temporary it is put in place from.
struct DescriptorNeeds {
  bool standardInput = false;
  bool log = false;
};
// When even one job's files cannot be opened: the line that says so, with
// the limit that the run needs (every document would fail on its own).
std::optional<std::string> tooFewDescriptors(const DescriptorNeeds& needs);

}  // namespace vel2lis
