// Which signals the program catches, checked against what the system does
// with each signal by default: every signal that would end the program
// must be caught, so that the terminal is put back first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/breaks.hpp"

namespace vel2lis {
namespace {

// Raises the signal in a child left with the default action: true when
// that ends the child.
bool endsByDefault(int number) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(number, SIG_DFL);
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    ::raise(number);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status);
}

// In a child with the program's handlers installed: true when the signal
// keeps its default action there.
bool leftToItsDefault(int number) {
  const pid_t child = ::fork();
  if (child == 0) {
    installSignalHandlers([]() noexcept {});
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    ::_exit(action.sa_handler == SIG_DFL ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

TEST(CaughtSignals, EverySignalThatWouldEndTheProgram) {
  int ending = 0;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (number == SIGKILL || number == SIGSTOP) continue;  // cannot be caught
    if (!endsByDefault(number)) continue;
    ++ending;
    EXPECT_FALSE(leftToItsDefault(number)) << "signal " << number << " (" << ::strsignal(number) << ")";
  }
  // SIGHUP to SIGTERM alone are more than a dozen; the real-time ones many more.
  EXPECT_GT(ending, 20);
}

// A break caught on one thread (here the one that raises it) is seen by the
// thread that converts, in a child with the program's handlers installed.
TEST(BreakSignal, CaughtOnOneThreadIsSeenOnAnother) {
  const pid_t child = ::fork();
  if (child == 0) {
    installSignalHandlers(nullptr);
    std::atomic<bool> reading{false};
    int seen = 0;
    std::thread converting([&] {
      reading = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (seen == 0 && std::chrono::steady_clock::now() < deadline) seen = pendingBreakSignal();
    });
    while (!reading) std::this_thread::yield();
    ::raise(SIGINT);
    converting.join();
    ::_exit(seen == SIGINT ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vel2lis
