#include "platform/system.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/dos_names.hpp"
#include "platform/windows/console_api_screen.hpp"
#include "platform/windows/file_handles.hpp"
#include "platform/windows/wide_text.hpp"

namespace vel2lis {

namespace {

HANDLE handleOf(int descriptor) noexcept { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

bool hasWildcard(const std::string& argument) { return argument.find_first_of("*?") != std::string::npos; }

// The order dir lists names in: the case of letters ignored, as the disk
// compares names; names that differ only in case, by their characters.
bool listedBefore(const std::string& a, const std::string& b) {
  const std::wstring wideA = widened(a);
  const std::wstring wideB = widened(b);
  const int order = ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                           static_cast<int>(wideB.size()), TRUE);
  return order == CSTR_EQUAL ? wideA < wideB : order == CSTR_LESS_THAN;
}

// The files a name with * or ? matches, in the order dir lists them, with
// the pattern's directory before each; the pattern itself when none does,
// so that it is told as a bad file name.
std::vector<std::string> expanded(const std::string& pattern) {
  const std::size_t slash = pattern.find_last_of("\\/:");
  const std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(systemPath(pattern).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        names.push_back(directory + narrowed(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  std::sort(names.begin(), names.end(), listedBefore);
  if (names.empty()) names.push_back(pattern);
  return names;
}

}  // namespace

bool isTerminal(int descriptor) noexcept {
  DWORD mode = 0;
  return ::GetConsoleMode(handleOf(descriptor), &mode) != 0;
}

bool terminalTakesEscapes(int descriptor) noexcept {
  const HANDLE handle = handleOf(descriptor);
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return false;
  // Kept on for the run; the standard streams' set-up puts the mode back.
  // A console that refuses escapes gets the same screen through its calls.
  if (::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return true;
  return drawThroughConsoleCalls(descriptor);
}

std::vector<std::string> commandArguments(int, char**, bool expandWildcards) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    std::string argument = narrowed(wide[i]);
    if (expandWildcards && !argument.starts_with("-") && hasWildcard(argument)) {
      for (std::string& name : expanded(argument)) arguments.push_back(std::move(name));
    } else {
      arguments.push_back(std::move(argument));
    }
  }
  ::LocalFree(wide);
  return arguments;
}

std::size_t terminalColumns(int descriptor) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(handleOf(descriptor), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::string dosCommandTail(int argc, char** argv) {
  const std::vector<std::string> arguments = commandArguments(argc, argv, false);
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += cp437FromUtf16(widened(arguments[i]));
  }
  return tail;
}

std::size_t lastPathSeparator(std::string_view path) noexcept { return path.find_last_of("\\/"); }

std::string pathInDirectory(const std::string& directory, std::string_view name) {
  const std::string shown = shownPath(directory);
  // "C:" names the current directory of drive C: a separator would make it
  // the root.
  return pathNameStart(shown) == shown.size() ? shown + std::string(name) : shown + "\\" + std::string(name);
}

std::string shownPath(std::string_view path) {
  std::string shown(path);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::optional<std::string> storedNameRefusal(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && std::strchr("<>:\"|?*", c) == nullptr) continue;
    constexpr char kHex[] = "0123456789ABCDEF";
    const std::string shown =
        byte < 0x20 ? std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0x0F] : std::string(1, c);
    return "holds '" + shown + "', which Windows allows in no file name";
  }
  if (!deviceNamed(name).empty()) return std::string("is a device name on Windows, which no file can have");
  if (name.ends_with(' ')) return std::string("ends with a space, which Windows drops from a file name");
  return std::nullopt;
}

std::optional<std::string> logNameRefusal(std::string_view path) {
  // \\.\NUL and the like name a device and nothing else.
  if (path.starts_with("\\\\.\\") || path.starts_with("//./")) return std::nullopt;
  const std::string_view name = path.substr(pathNameStart(path));
  const std::string device = deviceNamed(name);
  if (device.empty() || (name.size() == path.size() && upperCased(name) == device)) return std::nullopt;
  return "names the device " + device + ", as Windows reads a device's name with an extension or in a folder: give " +
         device + " alone for the device, or another name for a file";
}

std::size_t pathNameStart(std::string_view path) noexcept {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  return drive ? 2 : 0;
}

// The C runtime's calendar stops at the year 3000: the days are counted here.
bool utcCalendar(std::int64_t seconds, std::tm& calendar) noexcept {
  using namespace std::chrono;
  const sys_seconds instant{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> time{instant - day};
  calendar = std::tm{};
  calendar.tm_year = static_cast<int>(date.year()) - 1900;
  calendar.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  calendar.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  calendar.tm_hour = static_cast<int>(time.hours().count());
  calendar.tm_min = static_cast<int>(time.minutes().count());
  calendar.tm_sec = static_cast<int>(time.seconds().count());
  calendar.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  calendar.tm_yday = static_cast<int>((day - sys_days{date.year() / January / 1}).count());
  return true;
}

// Console events reach a thread of their own, never a worker's.
BreaksKeptFromNewThreads::BreaksKeptFromNewThreads() noexcept : saved_{} {}
BreaksKeptFromNewThreads::~BreaksKeptFromNewThreads() = default;

namespace {

// What opens a device named alone for writing: the console's screen for
// CON, the device itself for the others.
std::wstring deviceToWrite(const std::string& device) {
  if (device == "CON") return L"CONOUT$";
  if (device.starts_with("CON")) return widened(device);
  return L"\\\\.\\" + widened(device);
}

}  // namespace

OpenedLog openLogDevice(const std::string& path) noexcept {
  OpenedLog log;
  const std::string device = logNameRefusal(path) ? std::string() : deviceNamed(path);
  const std::wstring name = device.empty() ? systemPath(path) : deviceToWrite(device);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return log;
  const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A device named alone is that device or nothing (no port, no console);
    // any other name that opens nothing is a plain log to make.
    if (!device.empty()) log.error = ERROR_DEV_NOT_EXIST;
    return log;
  }
  if (::GetFileType(handle) == FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return log;
  }
  log.descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (log.descriptor < 0) {
    ::CloseHandle(handle);
    log.error = ERROR_TOO_MANY_OPEN_FILES;
  }
  return log;
}

// The C runtime's descriptors are limited by _setmaxstdio alone, and a run
// opens a handful per job: the limit is counted, not those open.
std::size_t freeDescriptors() noexcept { return static_cast<std::size_t>(::_getmaxstdio()); }

int closeDescriptor(int descriptor) noexcept { return ::_close(descriptor) == 0 ? 0 : ERROR_INVALID_HANDLE; }

int directoryStatus(const std::string& path) noexcept {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : -1;
}

// The system sets no limit on a process's address space.
void fitThreadsToAddressSpace() noexcept {}

}  // namespace vel2lis
