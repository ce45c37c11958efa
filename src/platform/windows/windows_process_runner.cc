// SPDX-License-Identifier: MIT
#include "platform/windows/windows_process_runner.h"

#include <windows.h>

#include "platform/windows/last_error_map.h"
#include "platform/windows/windows_text.h"

namespace korvel {

// Runs a command line through a command interpreter in a child process and waits for its exit
// status. Run takes the interpreter from COMSPEC or the fallback, compares its file identity with
// the one the constructor took of the running program, and hands the quoted line to RunAndWait.
// Pass sets variables in this process's own environment, which later children inherit, so it must
// come before the Run that needs them. EnsureStandardHandles fills missing standard handles and
// has to come before RunAndWait reads them.
class WindowsProcessRunner : public ProcessRunner {
 public:
  explicit WindowsProcessRunner(std::wstring fallback_interpreter);
  ErrorCode Run(std::string_view command_line, int& exit_status, Said& said) override;
  bool Pass(std::string_view name, std::string_view value) override {
    return SetEnvironmentVariableW(FromUtf8(std::string(name)).c_str(),
                                   FromUtf8(std::string(value)).c_str()) != 0;
  }
  // COMSPEC is cmd.exe here, whatever runs the line in the end.
  std::string_view Specials() const override { return kCmdSpecials; }

 private:
  std::wstring fallback_interpreter_;
  BY_HANDLE_FILE_INFORMATION self_ = {};  // the running program, asked once
  bool self_known_ = false;
};

namespace {

// The running executable's full name; empty when unknown.
std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    // A result equal to the buffer size means the name was cut short. A 300-character path fills
    // the first 260, so the buffer doubles to 520; the second call returns 300 and the string is
    // trimmed to that.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::wstring ExecutableDirectory() {
  std::wstring path = ExecutablePath();
  if (path.empty()) return L".";
  std::size_t slash = path.find_last_of(L"\\/");
  // The separator is dropped and BundledInterpreter adds its own: C:\tools\korvel.exe gives
  // C:\tools.
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring BundledInterpreter() { return ExecutableDirectory() + L"\\korvel-cmd.exe"; }

void EnsureStandardHandles() {
  constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD which : kStandard) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    // Inheritable, because RunAndWait gives children these same handles. The device is left open,
    // since the standard slot goes on using it.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE null_device =
        CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(which, null_device);
  }
}

long RunAndWait(const std::wstring& program, std::wstring command_line) {
  // The child shares the console and the standard handles, whatever they
  // were redirected to; no other handle of this process is inheritable.
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION child = {};
  // CreateProcessW may write into the command line buffer, hence the by-value parameter. Handle
  // inheritance must be TRUE for the three standard handles to reach the child.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &child)) {
    return -1;
  }
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  return static_cast<long>(status);
}

namespace {

bool FileIndex(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return known;
}

// The volume serial and both halves of the index must match, so another spelling of the path or a
// hard link still counts as the same file.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

// self_ is declared before self_known_, so it is zeroed first and then filled by FileIndex; in the
// other order the zeroing would wipe the identity.
WindowsProcessRunner::WindowsProcessRunner(std::wstring fallback_interpreter)
    : fallback_interpreter_(std::move(fallback_interpreter)),
      self_known_(FileIndex(ExecutablePath(), self_)) {}

// Standard error is the child's own here: the stand-ins say everything on
// standard output, as the DOS programs did, and `said` stays empty.
ErrorCode WindowsProcessRunner::Run(std::string_view command_line, int& exit_status, Said&) {
  std::wstring interpreter = EnvironmentVariable(L"COMSPEC");
  if (interpreter.empty()) interpreter = fallback_interpreter_;
  // As its own interpreter this program would start the next run without
  // end.
  BY_HANDLE_FILE_INFORMATION named;
  // When either file cannot be identified, the comparison is skipped and the run goes ahead.
  if (self_known_ && FileIndex(interpreter, named) && SameFile(named, self_)) {
    return ErrorCode::kIllegalFunctionCall;
  }
  // The quotes keep a path with blanks in one piece: C:\My Tools\cmd.exe and DIR become "C:\My
  // Tools\cmd.exe" /C DIR.
  long status = RunAndWait(interpreter, L"\"" + interpreter + L"\" /C " + Wide(command_line));
  if (status >= 0) {
    exit_status = static_cast<int>(status);
    return ErrorCode::kNone;
  }
  return ErrorFromLastError(GetLastError(), FileOperation::kStart);
}

std::unique_ptr<ProcessRunner> MakeWindowsProcessRunner(std::wstring fallback_interpreter) {
  return std::make_unique<WindowsProcessRunner>(std::move(fallback_interpreter));
}

}  // namespace korvel
