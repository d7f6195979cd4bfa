// A file layer whose write number k, close or rename fails, for the files
// whose name holds a given part: put in place of the descriptor calls for
// a test's lifetime (POSIX only: the files are told apart through /proc).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

#include "platform/descriptor_io.hpp"

namespace vel2lis::testkit {

// Which call fails, and on the files of which name.
struct FaultPlan {
  std::string watched;  // a part of the file name: "BOOK.TXT", "run.log"
  int failingWrite = 0;  // 1 for the first write; 0 for none
  // The failing write first stores this many bytes, as the write that
  // fills a disk does (a short write): every later write of the file fails.
  std::size_t storedByFailingWrite = 0;
  bool failClose = false;
  bool failRename = false;
  std::atomic<int> writes{0};
  std::atomic<bool> full{false};
};

inline FaultPlan* plan = nullptr;

inline bool watched(int descriptor) {
  if (plan == nullptr) return false;
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string path(target, static_cast<std::size_t>(length));
  return std::filesystem::path(path).filename().string().find(plan->watched) != std::string::npos;
}

inline std::ptrdiff_t failingWrite(int descriptor, const void* bytes, std::size_t count) {
  if (!watched(descriptor)) return ::write(descriptor, bytes, count);
  if (plan->full) {
    errno = ENOSPC;
    return -1;
  }
  if (++plan->writes != plan->failingWrite) return ::write(descriptor, bytes, count);
  plan->full = true;
  const std::size_t stored = std::min(count, plan->storedByFailingWrite);
  if (stored == 0) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(descriptor, bytes, stored);
}

inline int failingClose(int descriptor) {
  const bool fails = watched(descriptor) && plan->failClose;
  const int closed = ::close(descriptor);
  if (!fails) return closed;
  errno = EIO;  // the descriptor is gone all the same, as a failed close leaves it
  return -1;
}

inline int failingRename(int fromDirectory, const char* from, int toDirectory, const char* to) {
  if (plan != nullptr && plan->failRename && std::string(to).find(plan->watched) != std::string::npos) {
    errno = EIO;
    return -1;
  }
  return ::renameat(fromDirectory, from, toDirectory, to);
}

// Puts the failing calls in place for a test's lifetime.
class FailingFileCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fileCalls();
    fileCalls() = FileCalls{failingWrite, failingClose, failingRename};
  }
  void TearDown() override {
    fileCalls() = saved_;
    plan = nullptr;
  }

 private:
  FileCalls saved_{};
};

}  // namespace vel2lis::testkit
