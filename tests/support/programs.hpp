// The built programs, run as the end-to-end tests run them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"
#include "temp_dir.hpp"

namespace vel2lis::testkit {

inline const std::string kInteractive = VEL2LIS_BINARY;
inline const std::string kBatch = VEL2LIS_BATCH_BINARY;
inline const std::filesystem::path kExamples = VEL2LIS_EXAMPLES;
inline const std::vector<std::string> kFixedTime = {"SOURCE_DATE_EPOCH=1767225600"};  // 2026-01-01 00:00:00 UTC

// vel2lis-batch with args in dir, standard input fed with input.
inline ProcessResult batch(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "",
                           const std::vector<std::string>& environment = kFixedTime) {
  return runProcess(kBatch, args, dir.path().string(), input, environment);
}

}  // namespace vel2lis::testkit
