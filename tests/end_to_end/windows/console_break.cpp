// Runs a program on this console as a user does, then ends it the way the
// user would: Ctrl-C, Ctrl-Break, or closing the window. Prints the
// program's exit status and whether the console's modes and code pages are
// as they were before it started.
//
// usage: console_break ctrl-c|ctrl-break|close FILE COMMAND-LINE
// The event is sent a second after FILE appears (the program then waits for
// a key), or two seconds in when FILE is "-". Ctrl-C goes to every process of the console, as the key sends it;
// Ctrl-Break and the close go as the system delivers every console event:
// a thread started in the process at the console's event routine (wine's
// GenerateConsoleCtrlEvent sends Ctrl-C alone).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

struct ConsoleState {
  DWORD inputMode = 0, outputMode = 0;
  UINT inputCodePage = 0, outputCodePage = 0;
  bool operator==(const ConsoleState&) const = default;
};

HANDLE openConsole(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       OPEN_EXISTING, 0, nullptr);
}

ConsoleState stateOf(HANDLE input, HANDLE output) {
  ConsoleState state;
  ::GetConsoleMode(input, &state.inputMode);
  ::GetConsoleMode(output, &state.outputMode);
  state.inputCodePage = ::GetConsoleCP();
  state.outputCodePage = ::GetConsoleOutputCP();
  return state;
}

bool send(const std::wstring& event, HANDLE process) {
  if (event == L"ctrl-c") return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  const DWORD code = event == L"close" ? CTRL_CLOSE_EVENT : CTRL_BREAK_EVENT;
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  const HANDLE thread =
      ::CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(std::uintptr_t{code}), 0, nullptr);
  if (thread == nullptr) return false;
  ::CloseHandle(thread);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: console_break ctrl-c|ctrl-break|close FILE COMMAND-LINE\n", stderr);
    return 2;
  }
  const std::wstring event = argv[1];
  std::wstring command = argv[3];
  const HANDLE input = openConsole(L"CONIN$"), output = openConsole(L"CONOUT$");
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    std::puts("no console");
    return 2;
  }
  const ConsoleState before = stateOf(input, output);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = startup.hStdError = output;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("cannot start the program: error %lu\n", ::GetLastError());
    return 2;
  }
  // Ignored here only: the program was started with Ctrl-C handled.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  const std::wstring awaited = argv[2];
  for (int wait = 0; awaited != L"-" && wait < 1200 && ::GetFileAttributesW(awaited.c_str()) == INVALID_FILE_ATTRIBUTES;
       ++wait) {
    ::Sleep(100);
  }
  ::Sleep(awaited == L"-" ? 2000 : 1000);
  if (::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
    std::puts("the program ended before the event");
  } else if (!send(event, process.hProcess)) {
    std::printf("the event could not be sent: error %lu\n", ::GetLastError());
  }
  if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    std::puts("the program did not end");
    ::TerminateProcess(process.hProcess, 99);
    return 1;
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::printf("status %lu\n", status);
  std::puts(stateOf(input, output) == before ? "console as it was" : "console changed");
  return 0;
}
