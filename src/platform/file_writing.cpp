#include "platform/file_writing.hpp"

#include <atomic>

namespace vel2lis {

namespace {

// Files are opened by several threads of the batch program.
std::atomic<FileWriting> chosen{FileWriting::behind};

}  // namespace

FileWriting fileWritingFor(unsigned usableCpus) noexcept {
  return usableCpus <= 1 ? FileWriting::hereAndNow : FileWriting::behind;
}

void chooseFileWriting(unsigned usableCpus) noexcept { chosen.store(fileWritingFor(usableCpus)); }

FileWriting chosenFileWriting() noexcept { return chosen.load(); }

}  // namespace vel2lis
