// The few things the portable parts of both programs ask of the system
// directly: whether a descriptor is a terminal, how wide it is, the calendar
// of a moment, a worker thread kept out of the way of break requests, and
// the log file the batch program appends records to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel2lis {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Whether the descriptor is a terminal (a console on Windows) that a person
// reads or types at.
bool isTerminal(int descriptor) noexcept;
// Whether the terminal on the descriptor takes escape sequences for colours
// and the cursor: not a dumb one, nor one that says nothing of itself; on
// Windows, a console that accepts virtual-terminal processing.
bool terminalTakesEscapes(int descriptor) noexcept;
// The program's arguments, argv[1] on, in UTF-8: on Windows read again from
// the UTF-16 command line, with * and ? in a name expanded to the files they
// match when expandWildcards (the shell there leaves that to the program).
std::vector<std::string> commandArguments(int argc, char** argv, bool expandWildcards);
// Where the last directory separator of a path is, npos when it has none:
// "/" on POSIX, where "\\" is a byte of a name; "\\" or "/" on Windows.
std::size_t lastPathSeparator(std::string_view path) noexcept;
// Where the last name of a path begins: after its last separator, and on
// Windows after a drive's colon too ("C:BOOK.89T" names BOOK.89T).
std::size_t pathNameStart(std::string_view path) noexcept;
// A name within a directory given as the user wrote it ("out" or "out/",
// or on Windows "C:"), joined with this system's own separator.
std::string pathInDirectory(const std::string& directory, std::string_view name);
// A path as messages show it: on Windows with a backslash for every "/", so
// one name never mixes the two; elsewhere as it is.
std::string shownPath(std::string_view path);
// Why a name stored inside a group (a folder's, or a variable's with the
// output's ending) cannot be one name of an output path on this system,
// before anything is opened: nothing when it can. On Windows a character no
// file name may hold (< > : " | ? * and the controls), a device's name
// (CON, NUL, AUX, PRN, COM1, LPT1, CONIN$, ... with any extension), or a
// space at its end.
std::optional<std::string> storedNameRefusal(std::string_view name);
// Why the path cannot name the batch log, nothing when it can. A device is
// written to as a log on every system (/dev/null, NUL); on Windows a
// device's name with an extension or a folder (nul.txt, logs\CON) is
// refused, since Windows takes it for the device and not for a file.
std::optional<std::string> logNameRefusal(std::string_view path);
// The interactive program's command line, as one text of DOS names: on
// Windows in code page 437 (see commandArguments for the rest); elsewhere
// the arguments' bytes as they are, joined by spaces.
std::string dosCommandTail(int argc, char** argv);
// The terminal's width in columns; 0 when it cannot be told.
std::size_t terminalColumns(int descriptor) noexcept;
// The UTC calendar of a count of seconds since 1970; false when the system
// cannot tell it.
bool utcCalendar(std::int64_t seconds, std::tm& calendar) noexcept;
// While it lives, the threads the calling thread starts take no break
// requests (signals), so that those reach the threads that wait for them.
class BreaksKeptFromNewThreads {
 public:
  BreaksKeptFromNewThreads() noexcept;
  ~BreaksKeptFromNewThreads();
  BreaksKeptFromNewThreads(const BreaksKeptFromNewThreads&) = delete;
  BreaksKeptFromNewThreads& operator=(const BreaksKeptFromNewThreads&) = delete;

 private:
  alignas(8) unsigned char saved_[256];  // the system's record of the previous mask
};

// The batch log when it is a device or FIFO (a terminal shared with the
// messages), opened for writing without blocking on a FIFO that has no
// reader. The descriptor; -1 with error 0 when the path names a plain
// file, a directory or nothing (a plain log is put in place whole, through
// a temporary file); -1 with error set to the system's error number when
// the device cannot be opened.
struct OpenedLog {
  int descriptor = -1;
  int error = 0;
};
OpenedLog openLogDevice(const std::string& path) noexcept;
// How many more descriptors the process may open now: its limit less those
// already open (a large number when the limit is far away).
std::size_t freeDescriptors() noexcept;
// Under a limit on the process's address space (ulimit -v), makes the
// threads started from now on ask for less of it: a small stack each, and
// few pools for what they allocate. Nothing where there is no such limit.
void fitThreadsToAddressSpace() noexcept;
// Closes a descriptor: 0, or the error number of a failed close.
int closeDescriptor(int descriptor) noexcept;
// Whether the path names a directory: 0 when it does, else the error number
// of the failed look-up, or -1 when it names something else.
int directoryStatus(const std::string& path) noexcept;

}  // namespace vel2lis
