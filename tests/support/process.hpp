// Runs the built program as a user would: through pipes, or on a
// pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vel2lis::testkit {

struct ProcessResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when killed by a signal
  int signal = 0;
};

// How many times part stands in what a program wrote, overlaps counted.
std::size_t occurrences(const std::string& text, const std::string& part);

// Runs program with args in directory, feeding input on standard input;
// environment entries ("NAME=value") are added to the inherited ones.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                         const std::string& input, const std::vector<std::string>& environment = {});

// A program running on a pseudo-terminal, of 80 columns by 30 rows unless
// told otherwise.
class PtyProcess {
 public:
  PtyProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
             const std::vector<std::string>& environment, unsigned short columns = 80, unsigned short rows = 30);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Reads until text appears in everything read so far; false on timeout.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void send(const std::string& keys);
  void signal(int number);
  // Gives the window a new size; the program gets SIGWINCH.
  void resize(unsigned short columns, unsigned short rows);
  // Forgets what was read so far.
  void clearOutput() { output_.clear(); }
  // Closes the terminal as a closed window does: the program gets SIGHUP
  // and its screen fails from then on. Nothing more can be read after it.
  void hangUp();
  // Waits for the end; returns the raw wait status.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The terminal's settings as the program left them.
  bool canonicalWithEcho() const;
  const std::string& output() const { return output_; }

 private:
  void readAvailable(int timeoutMs);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

}  // namespace vel2lis::testkit
