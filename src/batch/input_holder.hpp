// Small inputs read whole as the run is planned, so that converting them
// later opens and reads them no more: thousands of small files are then
// each opened once. Each is held up to 64 KiB, and the run holds 4 MiB at
// most, which keeps its memory small.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "input/calculator_table.hpp"
#include "input/held_input.hpp"
#include "platform/files.hpp"

namespace vel2lis {

class InputHolder {
 public:
  // The layout of the file at path, from the file opened once (opened: its
  // key); a small one is held whole in held on the way, while the budget
  // lasts. Nothing when it cannot be read: its conversion will say why.
  std::optional<CalculatorTable> readLayout(const std::string& path, std::shared_ptr<const HeldInput>& held,
                                            std::optional<FileKey>& opened);

 private:
  std::size_t heldBytes_ = 0;  // of all the inputs held
};

// A group's table with its checksums summed, from its bytes held when they
// are, from the file at path otherwise.
std::optional<CalculatorTable> checkedTable(const std::string& path, const std::shared_ptr<const HeldInput>& held);

}  // namespace vel2lis
