// How the tests print the project's enums when an expectation fails: by
// name, where gtest would otherwise dump their bytes.
#pragma once

#include <ostream>

#include "base/failure.hpp"
#include "input/calculator_table.hpp"

namespace vel2lis {

inline void PrintTo(FailureKind kind, std::ostream* out) { *out << "FailureKind(" << failureKindName(kind) << ")"; }

inline void PrintTo(CalculatorContent content, std::ostream* out) {
  switch (content) {
    case CalculatorContent::notATable: *out << "notATable"; return;
    case CalculatorContent::oneTextVariable: *out << "oneTextVariable"; return;
    case CalculatorContent::oneOtherVariable: *out << "oneOtherVariable"; return;
    case CalculatorContent::oneUnknownVariable: *out << "oneUnknownVariable"; return;
    case CalculatorContent::group: *out << "group"; return;
  }
  *out << "CalculatorContent(" << static_cast<int>(content) << ")";
}

}  // namespace vel2lis
