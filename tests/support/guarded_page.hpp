// One page of memory followed by a page that cannot be touched: a range
// that ends where the page ends turns any read past it into a crash.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>

namespace vel2lis::testkit {

class GuardedPage {
 public:
  GuardedPage() : size_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
    void* mapping = ::mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::runtime_error("no memory for a guarded page");
    memory_ = static_cast<char*>(mapping);
    if (::mprotect(memory_ + size_, size_, PROT_NONE) != 0) {
      ::munmap(memory_, 2 * size_);
      throw std::runtime_error("cannot protect the guard page");
    }
  }
  ~GuardedPage() { ::munmap(memory_, 2 * size_); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  char* begin() const { return memory_; }
  char* end() const { return memory_ + size_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  char* memory_ = nullptr;
};

}  // namespace vel2lis::testkit
