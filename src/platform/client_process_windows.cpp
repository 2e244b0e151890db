/*
 * Runs a client to its end and gathers what it printed, how it ended and how long it took. The
 * command line and environment are built first, then the process is created suspended, put in a
 * job object and resumed. One thread does everything after that: it alternates between emptying
 * both pipes and waiting a tick, first for the client, then for the processes left in its job,
 * then for the pipes to end. The two functions taking a pid work apart from this, on a process
 * known only by number.
 */
#include <windows.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "platform/client_process.h"
#include "platform/wide_text_windows.h"

namespace vantix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long processes still in the job after the client's exit may take to end by themselves.
constexpr std::chrono::milliseconds kGroupGrace{1000};
// Bounds the last reading, in case a pipe never reports its end.
constexpr std::chrono::milliseconds kDrainAfterExit{1000};
// The pause between two rounds of reading.
constexpr std::chrono::milliseconds kTick{20};

// An argument as CommandLineToArgvW and the C runtime split it back.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  // An empty argument must still be written as "", or it would vanish from the command line and
  // shift those after it.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so they are held back until the next character
    // is known. One backslash and a quote become three backslashes and a quote (1 * 2 + 1); before
    // another character the count stays as it was.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // These precede the closing quote, so they are doubled to keep it from being read as a literal
  // one.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The runner's environment with `additions` set over it, as a block.
std::wstring environment_block(const std::vector<std::string>& additions) {
  std::vector<std::wstring> entries;
  wchar_t* current = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = current; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    bool replaced = false;
    for (const std::string& addition : additions) {
      const std::wstring wide = widened(addition);
      const std::size_t equals = wide.find(L'=');
      // The comparison includes the '=', so an addition "PATH=x" replaces "Path=..." (case is
      // ignored) but leaves "PATHEXT=..." alone.
      replaced = replaced || (text.size() > equals && _wcsnicmp(text.c_str(), wide.c_str(), equals + 1) == 0);
    }
    if (!replaced) entries.push_back(text);
  }
  if (current != nullptr) ::FreeEnvironmentStringsW(current);
  for (const std::string& addition : additions) entries.push_back(widened(addition));
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  // Each entry brought its own NUL; this extra one ends the block.
  block += L'\0';
  return block;
}

struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  explicit Handle(HANDLE h) : value(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Resetting to null makes a second close harmless, so run_client can close early and the
  // destructor still runs.
  void close() {
    if (value != nullptr && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
    value = nullptr;
  }
};

// Reads what the pipe holds without blocking; false once it has ended.
bool read_available(Handle& pipe, CapturedStream& stream, std::size_t keep_bytes) {
  std::array<char, 65536> buffer{};
  for (;;) {
    DWORD available = 0;
    // Peeking fails once every write end is closed and the pipe is empty, which is how the end
    // shows.
    if (::PeekNamedPipe(pipe.value, nullptr, 0, nullptr, &available, nullptr) == FALSE) return false;
    if (available == 0) return true;
    DWORD got = 0;
    // Asking for no more than is already there keeps ReadFile from blocking.
    const DWORD wanted = available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
    if (::ReadFile(pipe.value, buffer.data(), wanted, &got, nullptr) == FALSE || got == 0) return false;
    // Bytes past keep_bytes are still read and counted, or the client would block on a full pipe.
    // With 90 of 100 bytes kept, a read of 50 adds 10 to kept and 50 to total.
    stream.total += got;
    if (stream.kept.size() < keep_bytes) {
      stream.kept.append(buffer.data(), std::min<std::size_t>(got, keep_bytes - stream.kept.size()));
    }
  }
}

DWORD active_processes(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) ==
      FALSE) {
    return 0;
  }
  return info.ActiveProcesses;
}

}  // namespace

ClientEnd run_client(const ClientLaunch& launch, ClientExitWatcher* watcher) {
  ClientEnd end;
  if (launch.arguments.empty()) {
    end.start_error = "no program given";
    return end;
  }
  // Both ends of each pipe start out inheritable; the read ends lose the flag below, so the client
  // receives only the write ends.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read, out_write, err_read, err_write;
  if (::CreatePipe(&out_read.value, &out_write.value, &inheritable, 0) == FALSE ||
      ::CreatePipe(&err_read.value, &err_write.value, &inheritable, 0) == FALSE) {
    end.start_error = "cannot make a pipe";
    return end;
  }
  ::SetHandleInformation(out_read.value, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read.value, HANDLE_FLAG_INHERIT, 0);
  Handle null_input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, 0, nullptr));
  // Every process the client starts joins its job, and closing the job's
  // last handle ends them all, even should the runner itself die.
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  std::wstring line;
  for (const std::string& argument : launch.arguments) {
    if (!line.empty()) line += L' ';
    append_quoted(line, widened(argument));
  }
  std::wstring environment = environment_block(launch.environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input.value;
  startup.hStdOutput = out_write.value;
  startup.hStdError = err_write.value;
  PROCESS_INFORMATION process{};
  // Suspended, so that the client is in the job before it runs any code and could start a process
  // outside it.
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                       nullptr, &startup, &process) == FALSE) {
    end.start_error = launch.arguments.front() + ": cannot be started (error " + std::to_string(::GetLastError()) + ")";
    return end;
  }
  Handle process_handle(process.hProcess);
  Handle thread(process.hThread);
  ::AssignProcessToJobObject(job.value, process.hProcess);
  ::ResumeThread(process.hThread);
  end.started = true;
  // The runner's own copies must go: while one is open, the pipe never reports its end and the
  // final drain would run to its limit.
  out_write.close();
  err_write.close();
  null_input.close();

  bool out_open = true;
  bool err_open = true;
  const auto pump = [&] {
    if (out_open) out_open = read_available(out_read, end.output, launch.keep_bytes);
    if (err_open) err_open = read_available(err_read, end.error, launch.keep_bytes);
  };
  const auto started = Clock::now();
  const auto deadline = started + launch.bound;
  for (;;) {
    pump();
    // This wait is also the loop's pause. Testing for the exit before the deadline means a client
    // that ended during the last tick counts as exited, not timed out.
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(kTick.count())) == WAIT_OBJECT_0) break;
    if (Clock::now() >= deadline) {
      end.timed_out = true;
      ::TerminateJobObject(job.value, 1);
      ::WaitForSingleObject(process.hProcess, 5000);
      break;
    }
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  // After a timeout the code may only be the 1 given to TerminateJobObject, so it is not reported
  // as a status.
  if (!end.timed_out) {
    end.exited = true;
    end.status = static_cast<int>(code);
  }
  // Taken before the grace and drain below, so neither counts as the client's time.
  end.elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (watcher != nullptr) watcher->client_exited();
  const auto grace_end = Clock::now() + kGroupGrace;
  // Reading goes on here because processes that outlive the client may still write to its pipes.
  while (active_processes(job.value) > 0 && Clock::now() < grace_end) {
    pump();
    std::this_thread::sleep_for(kTick);
  }
  if (active_processes(job.value) > 0) {
    end.group_left = true;
    ::TerminateJobObject(job.value, 1);
  }
  const auto drain_end = Clock::now() + kDrainAfterExit;
  // Output written just before the end can still sit in the pipes after the processes are gone.
  while ((out_open || err_open) && Clock::now() < drain_end) {
    pump();
    std::this_thread::sleep_for(kTick);
  }
  return end;
}

// A client's job object is closed, and so ended, with the runner.
void end_clients_when_interrupted() {}

bool process_running(std::uint64_t pid) {
  // Process ids are 32 bits wide; the cast below would turn 0x100000004 into 4, another process.
  if (pid == 0 || pid > 0xFFFFFFFFULL) return false;
  Handle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (process.value == nullptr) return false;
  // A process handle is signalled once the process has ended, so a zero wait that times out means
  // it still runs.
  return ::WaitForSingleObject(process.value, 0) == WAIT_TIMEOUT;
}

// Windows has no polite request a console-less process would see: the
// process is ended at once.
void end_process(std::uint64_t pid, std::chrono::milliseconds /*grace*/) {
  if (pid == 0 || pid > 0xFFFFFFFFULL) return;
  // SYNCHRONIZE is for the wait below: TerminateProcess returns before the process is necessarily
  // gone.
  Handle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (process.value == nullptr) return;
  ::TerminateProcess(process.value, 1);
  ::WaitForSingleObject(process.value, 2000);
}

}  // namespace vantix::platform
