/*
 * Reads a file's table while keeping small files in memory, within a limit for each file and a
 * budget for all. The bytes held by the first reading can serve the later one that sums the
 * checksums.
 */
#include "batch/input_holder.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "batch/job_plan.hpp"
#include "platform/disk_files.hpp"

namespace vel2lis {

namespace {

constexpr std::size_t kHeldFileLimit = 64 * 1024;
constexpr std::size_t kHeldBudget = 4 * 1024 * 1024;

}  // namespace

std::optional<CalculatorTable> InputHolder::readLayout(const std::string& path, std::shared_ptr<const HeldInput>& held,
                                                       std::optional<FileKey>& opened) {
  try {
    std::unique_ptr<InputFile> file = openReadPath(path);
    opened = file->key();
    // With 10 KiB of the budget left, the limit is 10 KiB instead of 64, so the total stays within
    // 4 MiB.
    if (heldBytes_ < kHeldBudget) held = readWholeIfAtMost(*file, std::min(kHeldFileLimit, kHeldBudget - heldBytes_));
    if (!held) {
      FileBytes bytes(*file);
      return readCalculatorTable(bytes, BlockCheck::layout);
    }
    heldBytes_ += held->bytes.size();
    ByteView bytes(held->bytes);
    return readCalculatorTable(bytes, BlockCheck::layout);
  } catch (const Failure&) {
    // The caller gets no bytes without a table, but opened keeps the key if the file was opened.
    held.reset();
    return std::nullopt;
  }
}

std::optional<CalculatorTable> checkedTable(const std::string& path, const std::shared_ptr<const HeldInput>& held) {
  if (!held) return tableOf(path);
  try {
    ByteView bytes(held->bytes);
    return readCalculatorTable(bytes, BlockCheck::withChecksums);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace vel2lis
