#include "platform/system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vel2lis {

bool isTerminal(int descriptor) noexcept { return ::isatty(descriptor) != 0; }

bool terminalTakesEscapes(int descriptor) noexcept {
  if (!isTerminal(descriptor)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

std::vector<std::string> commandArguments(int argc, char** argv, bool) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::size_t terminalColumns(int descriptor) noexcept {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

// Joins the arguments with single spaces, so their boundaries are lost: "a" and "b c" give "a b
// c".
std::string dosCommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::size_t lastPathSeparator(std::string_view path) noexcept { return path.rfind('/'); }

std::string pathInDirectory(const std::string& directory, std::string_view name) {
  return directory.ends_with('/') ? directory + std::string(name) : directory + "/" + std::string(name);
}

std::string shownPath(std::string_view path) { return std::string(path); }

// Every byte but "/" and zero may stand in a name here, and no name is a
// device's.
std::optional<std::string> storedNameRefusal(std::string_view) { return std::nullopt; }

// A device is told by what it is, never by its name.
std::optional<std::string> logNameRefusal(std::string_view) { return std::nullopt; }

// No separator gives npos, and npos + 1 is 0.
std::size_t pathNameStart(std::string_view path) noexcept { return path.rfind('/') + 1; }

bool utcCalendar(std::int64_t seconds, std::tm& calendar) noexcept {
  const auto instant = static_cast<std::time_t>(seconds);
  return ::gmtime_r(&instant, &calendar) != nullptr;
}

static_assert(sizeof(sigset_t) <= 256, "the saved mask fits its room");

// A new thread inherits its creator's mask, so one started during this object's life has the
// signals blocked and leaves them to other threads. The destructor must run on the same thread, as
// the mask belongs to it.
BreaksKeptFromNewThreads::BreaksKeptFromNewThreads() noexcept : saved_{} {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::memcpy(saved_, &previous, sizeof previous);
}

BreaksKeptFromNewThreads::~BreaksKeptFromNewThreads() {
  sigset_t previous;
  std::memcpy(&previous, saved_, sizeof previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A missing path, a regular file or a directory gives back the untouched default; error is set
// only when something else is there and fails to open.
OpenedLog openLogDevice(const std::string& path) noexcept {
  OpenedLog log;
  struct stat info {};
  if (::stat(path.c_str(), &info) < 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return log;
  // Without O_NONBLOCK, opening a FIFO that has no reader would hang; the flag is cleared again
  // once the descriptor is open, so that writes wait as usual.
  log.descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (log.descriptor < 0) {
    log.error = errno;
    return log;
  }
  ::fcntl(log.descriptor, F_SETFL, ::fcntl(log.descriptor, F_GETFL) & ~O_NONBLOCK);
  return log;
}

namespace {

// The open descriptors below the limit as the system lists them (one
// directory read where trying every descriptor below a limit of 20,000
// took 4 ms); -1 without /proc. One inherited above the limit takes no
// number a new file could have.
long listedOpenDescriptors(rlim_t limit) noexcept {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return -1;
  const int own = ::dirfd(listing);
  long open = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const long number = std::strtol(entry->d_name, nullptr, 10);
    if (number != own && static_cast<rlim_t>(number) < limit) ++open;
  }
  ::closedir(listing);
  return open;
}

}  // namespace

// A limit too high to be reached by a run leaves nothing to count.
// A worker converts with a few hundred kilobytes of stack at most (ten
// times that under the sanitizers): a limit of some tens of megabytes then
// holds many more threads than the 8 MiB a thread takes by default.
void fitThreadsToAddressSpace() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) < 0 || limit.rlim_cur == RLIM_INFINITY) return;
#ifdef __GLIBC__
  constexpr std::size_t kThreadStack = 512 * 1024;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    if (::pthread_attr_setstacksize(&attributes, kThreadStack) == 0) ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
  }
  // Each pool a thread may get reserves 64 MiB of address space.
  ::mallopt(M_ARENA_MAX, 2);
#endif
}

std::size_t freeDescriptors() noexcept {
  constexpr rlim_t kFarAway = 65536;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) < 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kFarAway) {
    return kFarAway;
  }
  long open = listedOpenDescriptors(limit.rlim_cur);
  if (open < 0) {
    open = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd) {
      if (::fcntl(static_cast<int>(fd), F_GETFD) >= 0) ++open;
    }
  }
  return static_cast<std::size_t>(limit.rlim_cur) - std::min(static_cast<std::size_t>(open), limit.rlim_cur);
}

int closeDescriptor(int descriptor) noexcept {
  // Linux has already released the descriptor when close reports EINTR. A retry could close one
  // that another thread has just been given.
  if (::close(descriptor) < 0 && errno != EINTR) return errno;
  return 0;
}

// 0 for a directory, links followed; -1 for something else that exists; otherwise the positive
// errno of stat.
int directoryStatus(const std::string& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) < 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : -1;
}

}  // namespace vel2lis
