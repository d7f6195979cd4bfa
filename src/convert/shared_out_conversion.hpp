// A whole document converted, its lines shared out among threads of their
// own when it is large enough to pay: the programs' way, where the page
// reads its lines itself, a few at a time, on its one thread.
#pragma once

#include <cstdint>

#include "convert/document_conversion.hpp"

namespace vel2lis {

// Expects the three channels open and the attempt's fields of state cleared;
// leaves all three closed. Failures pass through with the channels as they
// were when it happened. A large document may be shared out among threads
// of its own on the given number of processors (a caller that converts
// several documents at once has them busy already and gives 1).
void convertDocument(ConversionState& state, const DocumentChannels& channels, TranslationTarget& target, Clock& clock,
                     DocumentEvents& events, unsigned cores);

// How a document is shared out on that many processors: the threads that
// translate beside the calling thread (none where sharing out would not
// pay), and whether the calling thread translates too.
struct Sharing {
  unsigned workers = 0;
  bool callerTranslates = false;
  bool operator==(const Sharing&) const = default;
};
// Whether a document of inputLength bytes may be shared out at all; if so,
// its first lines are translated first to see how much its text grows.
bool mayShareOut(unsigned cores, std::int64_t inputLength);
// The sharing, once translating the first probeBytes wrote grownTo bytes
// of output and log.
Sharing sharingFor(unsigned cores, std::int64_t probeBytes, std::int64_t grownTo);

}  // namespace vel2lis
