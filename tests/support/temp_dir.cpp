/*
 * Makes a randomly named directory under the system's temporary one, reads and writes whole files
 * in it as bytes, and removes it with its contents on destruction. The member functions resolve
 * names against path_, which the constructor sets once the directory exists.
 */
#include "temp_dir.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace vel2lis::testkit {

// A name no other test has taken: create_directory fails on an existing one.
// The directory is the owner's alone, as on every system the tests run on.
TempDir::TempDir() {
  // One generator for each thread, seeded once, so that tests on several threads need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = parent / ("vel2lis-test-" + std::to_string(random() % 1000000000));
    // False means that the directory exists already, and another name is tried; an error such as a
    // missing parent throws instead.
    if (std::filesystem::create_directory(candidate)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the owner's rights, without which the entries could not be removed.
  // The error_code forms keep a failure from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const { writeFile(file(name), bytes); }

std::string TempDir::read(std::string_view name) const { return readFile(file(name)); }

bool TempDir::waitForWrittenBeside(std::string_view name, std::uintmax_t bytes) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Summed afresh in each pass, so that a file still growing is not counted twice.
    std::uintmax_t written = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
      if (entry.path().filename() == name) continue;
      const std::uintmax_t size = entry.file_size(error);
      // A file may go between being listed and being measured; it then adds nothing to this pass.
      if (!error) written += size;
    }
    if (written >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  // Opening truncates, so an existing file's old bytes are lost; binary mode keeps line ends as
  // given.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vel2lis::testkit
