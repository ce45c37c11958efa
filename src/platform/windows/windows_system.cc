// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <vector>

#include "platform/dos_names.h"
#include "platform/system.h"
#include "platform/windows/windows_clock.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_file_system.h"
#include "platform/windows/windows_outside_files.h"
#include "platform/windows/windows_process_runner.h"
#include "platform/windows/windows_text.h"
#include "protocol/settings_file.h"

namespace korvel {
namespace {

int ReadyProcess() {
  EnsureStandardHandles();
  // No dialog box waits for a click that never comes when a drive is not
  // ready: the failure comes back as an error code instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return 0;
}

// A variable that an administrator sets to ask for something: set, and
// neither empty nor "0".
bool Asked(const wchar_t* name) {
  std::wstring value = EnvironmentVariable(name);
  return !value.empty() && value != L"0";
}

// The summary line, to standard error, where a scheduler's log takes it.
class WindowsSystemLog : public SystemLog {
 public:
  void Write(std::string_view line, bool) override {
    std::string text = Utf8(Wide(line)) + "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
  }
};

// The SID of the user this process runs as, as text ("S-1-5-21-..."); ""
// where it cannot be had.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  std::wstring text;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  wchar_t* sid = nullptr;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

// The SID of the file's owner, as text; "" where the system does not say.
std::wstring OwnerSid(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring text;
  wchar_t* sid = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) == ERROR_SUCCESS &&
      owner != nullptr && ConvertSidToStringSidW(owner, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  if (descriptor != nullptr) LocalFree(descriptor);
  return text;
}

// Holds the working directory for this run: an exclusive lock on the
// first byte of its lock file, the byte a POSIX build locks, which a
// shared folder's server maps between the two. A new lock file is its
// user's alone (and the system's): anyone who could open it could hold a
// shared lock and stop every run. False when another run holds it; a lock
// that cannot be had for another reason, or a lock file of another
// user's, is said in `problem` (and the run goes on unlocked). No
// settings file, no lock: such a run reads nothing.
bool LockWorkingDirectory(FileSystem& files, std::string& problem) {
  FileIdentity settings;
  if (files.Identify(protocol::kSettingsFile, settings) != ErrorCode::kNone) return true;
  const std::wstring name = Wide(kLockFileName);
  const std::wstring user = UserSid();
  SECURITY_ATTRIBUTES own = {sizeof own, nullptr, FALSE};
  if (!user.empty()) {
    const std::wstring owner_only = L"D:P(A;;FA;;;" + user + L")(A;;FA;;;SY)";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(owner_only.c_str(), SDDL_REVISION_1,
                                                         &own.lpSecurityDescriptor, nullptr);
  }
  // The handle stays open, and the lock with it, until the process ends;
  // it is not inherited, so no child holds it.
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            own.lpSecurityDescriptor != nullptr ? &own : nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD opened = GetLastError();
  if (own.lpSecurityDescriptor != nullptr) LocalFree(own.lpSecurityDescriptor);
  if (file == INVALID_HANDLE_VALUE) {
    problem = std::string(kLockFileName) + ": Windows error " + std::to_string(opened);
    return true;
  }
  // A file that was there already: another user's is refused.
  const std::wstring owner = opened == ERROR_ALREADY_EXISTS ? OwnerSid(file) : L"";
  if (!owner.empty() && !user.empty() && owner != user) {
    CloseHandle(file);
    problem = std::string(kLockFileName) +
              " belongs to another user than the one korvel runs as: refused; remove it";
    return true;
  }
  OVERLAPPED first_byte = {};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte)) {
    return true;
  }
  DWORD error = GetLastError();
  CloseHandle(file);
  if (error == ERROR_LOCK_VIOLATION) return false;
  problem = std::string(kLockFileName) + ": Windows error " + std::to_string(error);
  return true;
}

}  // namespace

// The command tail comes from the raw command line, as DOS passed it:
// blanks and quotes as typed, which argv would have lost. The variables a
// service sets: KORVEL_STATUS (an exit status that tells) and
// KORVEL_SUMMARY=stderr or syslog (one line a run, to standard error),
// KORVEL_RECORD (the path of the run's record) and KORVEL_DRY_RUN (the
// directory of a dry run's messages).
struct SystemPlatform::Parts {
  Parts()
      : ready(ReadyProcess()),
        console(MakeWindowsConsole()),
        files(MakeWindowsFileSystem()),
        processes(MakeWindowsProcessRunner(BundledInterpreter())),
        clock(MakeWindowsClock()),
        outside(MakeWindowsOutsideFiles()),
        platform{*console, *files, *processes, *clock, Narrow(CommandTail(GetCommandLineW()))} {
    platform.exit_status = Asked(L"KORVEL_STATUS");
    const std::wstring summary = EnvironmentVariable(L"KORVEL_SUMMARY");
    if (summary == L"syslog" || summary == L"stderr") platform.log = &log;
    platform.record_path = Utf8(EnvironmentVariable(L"KORVEL_RECORD"));
    platform.dry_run_directory = Utf8(EnvironmentVariable(L"KORVEL_DRY_RUN"));
    platform.outside = outside.get();
    if (!platform.record_path.empty()) {
      platform.host = WindowsHostName();
      platform.working_directory = WindowsWorkingDirectory();
    }
    platform.directory_in_use = !LockWorkingDirectory(*files, platform.lock_problem);
    // Holding the lock, every replacement here is one that a killed run
    // left, whatever process its name gives.
    if (!platform.directory_in_use && platform.lock_problem.empty()) RemoveAbandonedReplacements();
  }
  int ready;  // first: the console looks at the handles it fixed
  std::unique_ptr<ConsoleDevice> console;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<ProcessRunner> processes;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<OutsideFiles> outside;
  WindowsSystemLog log;
  Platform platform;
};

SystemPlatform::SystemPlatform(int, char**) : parts_(std::make_unique<Parts>()) {}

SystemPlatform::~SystemPlatform() = default;

Platform& SystemPlatform::platform() { return parts_->platform; }

std::unique_ptr<FileSystem> MakeSystemFileSystem() { return MakeWindowsFileSystem(); }

std::string CommandTail(int, char**) { return Narrow(CommandTail(GetCommandLineW())); }

void ReadyStandardStreams() {
  EnsureStandardHandles();
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Both the C runtime's standard output and the process's standard handle
// move, so that the interpreter's own messages and the program's output
// land in the same place.
bool RedirectStandardOutput(std::string_view name) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE output = INVALID_HANDLE_VALUE;
  if (SameDosName(name, "NUL")) {
    output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                         OPEN_EXISTING, 0, nullptr);
  } else {
    std::unique_ptr<FileSystem> files = MakeWindowsFileSystem();
    FileHandle handle;
    std::string full_name;
    if (files->Open(name, OpenMode::kWrite, handle, full_name) != ErrorCode::kNone) return false;
    if (files->Truncate(handle) == ErrorCode::kNone) {
      DuplicateHandle(GetCurrentProcess(), NativeHandle(*files, handle), GetCurrentProcess(),
                      &output, 0, TRUE, DUPLICATE_SAME_ACCESS);
    }
    files->Close(handle);
  }
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  std::fflush(stdout);
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(output), _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(output);
    return false;
  }
  _dup2(descriptor, _fileno(stdout));
  _close(descriptor);
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
  return true;
}

}  // namespace korvel
