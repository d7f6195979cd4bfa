// One page of memory followed by a page that cannot be touched: a range
// that ends where the page ends turns any read past it into a crash.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <stdexcept>

namespace vel2lis::testkit {

// Owns two neighbouring pages, the first open for reading and writing, the second closed to all
// access. The constructor maps both and then protects the second, throwing if either step fails;
// the destructor releases them together. Bytes under test are placed to finish at end(), so the
// first access beyond them faults.
class GuardedPage {
 public:
#ifdef _WIN32
  GuardedPage() : size_(pageSize()) {
    void* mapping = ::VirtualAlloc(nullptr, 2 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping == nullptr) throw std::runtime_error("no memory for a guarded page");
    memory_ = static_cast<char*>(mapping);
    DWORD previous = 0;
    if (!::VirtualProtect(memory_ + size_, size_, PAGE_NOACCESS, &previous)) {
      ::VirtualFree(memory_, 0, MEM_RELEASE);
      // A constructor that throws gets no destructor call, which is why the mapping is released by
      // hand first.
      throw std::runtime_error("cannot protect the guard page");
    }
  }
  ~GuardedPage() { ::VirtualFree(memory_, 0, MEM_RELEASE); }
  static std::size_t pageSize() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize;
  }
#else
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
#endif
  // A copy would release the same pages a second time.
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  char* begin() const { return memory_; }
  // With 4096-byte pages, a 16-byte range that must touch the guard starts at end() - 16, which is
  // begin() + 4080.
  char* end() const { return memory_ + size_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  char* memory_ = nullptr;
};

}  // namespace vel2lis::testkit
