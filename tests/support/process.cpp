/*
 * Starts programs as child processes and collects what they write. runProcess connects three
 * pipes, feeds the input while gathering both output streams, and returns once the child has been
 * reaped. PtyProcess gives the child a terminal instead and lets a test steer it step by step; its
 * output piles up in output_ only while readAvailable runs, directly or through waitFor and wait.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace vel2lis::testkit {

namespace {

// The pointers borrow from the strings passed in, which must outlive the exec call; the closing
// null marks the end of the list.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// One read of up to 4096 bytes. End of file and an error both leave the string as it was, which
// runProcess takes as the stream's end.
void drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) into.append(buffer, static_cast<std::size_t>(got));
}

}  // namespace

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Moves on by one byte, so overlapping matches count: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                         const std::string& input, const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  if (::pipe(in) < 0 || ::pipe(out) < 0 || ::pipe(err) < 0) throw std::runtime_error("pipe");
  std::vector<char*> argv = argumentVector(program, args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The child must not keep its own copy of in[1], or its standard input would never reach an
    // end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    // Status 126 tells a failed change of directory from 127, a failed exec. _exit skips the exit
    // handlers and stream buffers copied from the test program.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    // Adds to the inherited environment, whereas PtyProcess passes its entries as the entire
    // environment.
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  std::size_t sent = 0;
  if (input.empty()) ::close(in[1]);
  bool inputOpen = !input.empty(), outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({out[0], POLLIN, 0});
    if (errOpen) fds.push_back({err[0], POLLIN, 0});
    if (inputOpen) fds.push_back({in[1], POLLOUT, 0});
    // Thirty seconds with no event on any pipe, or a failing poll, ends the collecting.
    if (::poll(fds.data(), fds.size(), 30000) <= 0) break;
    for (const pollfd& fd : fds) {
      if (fd.revents == 0) continue;
      if (fd.fd == in[1]) {
        const ssize_t put = ::write(in[1], input.data() + sent, input.size() - sent);
        if (put > 0) sent += static_cast<std::size_t>(put);
        // SIGPIPE is ignored, so a child that has closed its input shows up here as a failed write
        // and merely ends the sending.
        if (put < 0 || sent == input.size()) {
          ::close(in[1]);
          inputOpen = false;
        }
        continue;
      }
      std::string& into = fd.fd == out[0] ? result.out : result.err;
      const std::size_t before = into.size();
      drain(fd.fd, into);
      // A hang-up also wakes poll, and the read that then adds nothing closes this stream's part
      // of the loop.
      if (into.size() == before) (fd.fd == out[0] ? outOpen : errOpen) = false;
    }
  }
  if (inputOpen) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                       const std::vector<std::string>& environment, unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  std::vector<char*> argv = argumentVector(program, args);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

PtyProcess::~PtyProcess() {
  // After a successful wait() pid_ is -1, so a process already reaped is not signalled.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtyProcess::readAvailable(int timeoutMs) {
  if (master_ < 0) {
    // After hangUp there is nothing to poll; sleeping keeps the loop in wait() from spinning.
    if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return;
  }
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, timeoutMs) > 0) drain(master_, output_);
}

bool PtyProcess::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Searches everything received so far, so text that arrived before the call satisfies it at
  // once.
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    readAvailable(50);
  }
  return true;
}

void PtyProcess::send(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) < 0) throw std::runtime_error("write to pty");
}

void PtyProcess::signal(int number) { ::kill(pid_, number); }

void PtyProcess::resize(unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  if (::ioctl(master_, TIOCSWINSZ, &size) < 0) throw std::runtime_error("resize the pty");
}

void PtyProcess::hangUp() {
  ::close(master_);
  // Keeps the destructor from closing the descriptor again and switches readAvailable to sleeping.
  master_ = -1;
}

int PtyProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    // On a timeout pid_ is kept, so the destructor still kills and reaps the child.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    // Reading while waiting keeps a child with much to say from blocking on a full terminal
    // buffer.
    readAvailable(20);
  }
  readAvailable(0);
  pid_ = -1;
  // This is the raw waitpid status, to be taken apart with WIFEXITED and its companions.
  return status;
}

bool PtyProcess::canonicalWithEcho() const {
  termios settings{};
  if (::tcgetattr(master_, &settings) < 0) return false;
  return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

}  // namespace vel2lis::testkit
