// A small input read whole the first time it is opened (to read its
// header), so that converting it later opens and reads it no more: for
// runs of many small documents the system calls of opening a file cost
// more than converting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.hpp"

namespace vel2lis {

struct HeldInput {
  std::string bytes;  // the whole file, as one read found it
  std::optional<FileKey> key;  // the file it was read from
};

// The whole of an open file of at most limit bytes, read from its start
// with one read that also finds its end; nothing for a larger file, or
// one whose size changed while it was read. Throws what reading throws.
std::shared_ptr<const HeldInput> readWholeIfAtMost(InputFile& file, std::size_t limit);

// A file over held bytes: reading it asks nothing of the system, and it
// keeps the key of the file they came from.
std::unique_ptr<InputFile> heldInputFile(std::shared_ptr<const HeldInput> held);

}  // namespace vel2lis
