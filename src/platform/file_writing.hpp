// Who writes the output files of this process: threads of their own, that
// write the blocks behind the conversion, or the converting thread itself.
// On a single processor a writing thread only takes turns with the
// conversion, and each turn is a switch it pays for.
#pragma once

namespace vel2lis {

enum class FileWriting {
  behind,  // a thread for each large file writes its full blocks
  hereAndNow,  // the thread that fills a block writes it, and empties an old file itself
};

// The one rule, from the processors the conversion may use.
FileWriting fileWritingFor(unsigned usableCpus) noexcept;
// Chosen as a program starts, from its usable processors: every output file
// opened afterwards is written that way.
void chooseFileWriting(unsigned usableCpus) noexcept;
FileWriting chosenFileWriting() noexcept;

}  // namespace vel2lis
