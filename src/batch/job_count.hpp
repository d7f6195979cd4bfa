// How many documents a batch run converts at a time.
#pragma once

#include <cstddef>

namespace vel2lis {

// Fewer jobs than wanted (at least one) when the descriptors they need are
// not there: a job that could not open its files would fail where fewer
// jobs would not.
std::size_t jobsThatFit(std::size_t wanted);

}  // namespace vel2lis
