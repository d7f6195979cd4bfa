// The kind of the Failure an action throws, or nothing when it succeeds.
#pragma once

#include <functional>
#include <optional>

#include "base/failure.hpp"
#include "printers.hpp"

namespace vel2lis::testkit {

inline std::optional<FailureKind> failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

}  // namespace vel2lis::testkit
