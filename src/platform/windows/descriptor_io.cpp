// Descriptors are the C runtime's, over the system's handles. A console is
// written in UTF-16 through WriteConsoleW, so that every glyph of the code
// page 437 table shows whatever the console's code page; anything else gets
// the bytes as they are.
#include "platform/descriptor_io.hpp"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/breaks.hpp"
#include "platform/windows/console_api_screen.hpp"
#include "platform/windows/file_handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace vel2lis {

namespace {

HANDLE handleOf(int descriptor) noexcept { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

bool isConsole(HANDLE handle) noexcept {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// The bytes of a UTF-8 sequence cut by the end of a write wait for the next
// write to the same console.
std::mutex gCarryLock;
std::string gCarry[3];

std::size_t completeLength(std::string_view bytes) noexcept {
  std::size_t end = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) end = bytes.size() - back;
    break;
  }
  return end;
}

int writeConsole(int descriptor, HANDLE handle, std::string_view bytes) noexcept {
  std::wstring wide;
  try {
    std::lock_guard lock(gCarryLock);
    std::string& carry = gCarry[descriptor >= 0 && descriptor < 3 ? descriptor : 0];
    std::string text = carry + std::string(bytes);
    const std::size_t complete = completeLength(text);
    carry = text.substr(complete);
    wide = widened(std::string_view(text).substr(0, complete));
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  std::size_t done = 0;
  while (done < wide.size()) {
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
    DWORD put = 0;
    if (!::WriteConsoleW(handle, wide.data() + done, part, &put, nullptr)) return static_cast<int>(::GetLastError());
    if (put == 0) return ERROR_WRITE_FAULT;
    done += put;
  }
  return 0;
}

// The thread in a console read, for a break to cancel: a console gives its
// bytes at a line's end only, and a break must not wait for one.
std::atomic<HANDLE> gConsoleReader{nullptr};

std::ptrdiff_t readConsole(HANDLE console, char* buffer, DWORD capacity) noexcept {
  HANDLE self = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self, THREAD_TERMINATE, FALSE,
                    0);
  gConsoleReader = self;
  DWORD got = 0;
  const bool read = pendingBreakSignal() == 0 && ::ReadFile(console, buffer, capacity, &got, nullptr);
  const DWORD error = ::GetLastError();
  gConsoleReader = nullptr;
  if (self != nullptr) ::CloseHandle(self);
  // Ctrl-Z at the start of a line ends what is typed, as Windows programs
  // have it; some consoles hand the byte over rather than end the read.
  if (read) return got > 0 && buffer[0] == '\x1a' ? 0 : static_cast<std::ptrdiff_t>(got);
  ::SetLastError(pendingBreakSignal() != 0 ? ERROR_OPERATION_ABORTED : error);
  return -1;
}

}  // namespace

void cancelConsoleRead() noexcept {
  // A read about to start is caught by its own look at the break.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const HANDLE reader = gConsoleReader.load();
    if (reader == nullptr || ::CancelSynchronousIo(reader)) return;
    ::Sleep(5);
  }
}

int closeOutput(int descriptor) noexcept { return ::_close(descriptor) == 0 ? 0 : ERROR_INVALID_HANDLE; }

int writeAll(int descriptor, std::string_view bytes, std::size_t* stored) noexcept {
  if (stored != nullptr) *stored = 0;
  const HANDLE handle = handleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (isConsole(handle)) {
    if (drawsThroughConsoleCalls(descriptor)) return static_cast<int>(drawThroughConsoleCalls(descriptor, bytes));
    return writeConsole(descriptor, handle, bytes);
  }
  while (!bytes.empty()) {
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, bytes.data(), part, &put, nullptr)) return static_cast<int>(::GetLastError());
    if (put == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(put);
    if (stored != nullptr) *stored += put;
  }
  return 0;
}

std::ptrdiff_t readRetrying(int descriptor, char* buffer, std::size_t capacity) noexcept {
  const HANDLE handle = handleOf(descriptor);
  DWORD got = 0;
  const DWORD part = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
  if (isConsole(handle)) return readConsole(handle, buffer, part);
  if (::ReadFile(handle, buffer, part, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
  // The writing end of a pipe closed: the end of its bytes.
  const DWORD error = ::GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  ::SetLastError(error);
  return -1;
}

std::ptrdiff_t readAtRetrying(int descriptor, char* buffer, std::size_t capacity, std::int64_t offset) noexcept {
  const HANDLE handle = handleOf(descriptor);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD got = 0;
  const DWORD part = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
  if (::ReadFile(handle, buffer, part, &got, &at)) return static_cast<std::ptrdiff_t>(got);
  return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

}  // namespace vel2lis
