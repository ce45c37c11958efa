#ifndef KORVEL_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_
#define KORVEL_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"

namespace korvel {

// Text of code page 437, the program's own, as the wide text Windows
// speaks, and back; a character the code page lacks comes back as "?".
std::wstring Wide(std::string_view cp437);
std::string Narrow(std::wstring_view wide);
// Full names are for the system only, never shown: kept whole as UTF-8.
std::string Utf8(std::wstring_view wide);
std::wstring FromUtf8(std::string_view utf8);

// Standard output and input. On a console, text goes out through
// WriteConsoleW with code page 437 mapped to its characters, and colours
// are console attributes; redirected output gets the bytes unchanged and
// nothing else. The console's colours and input mode are put back at the
// end, at Ctrl+C, Ctrl+Break and when the console window is closed.
class WindowsConsole : public ConsoleDevice {
 public:
  WindowsConsole();
  ~WindowsConsole() override;

  void Write(std::string_view bytes) override;
  void ClearScreen() override;
  void SetColours(int foreground, int background) override;
  bool OutputIsScreen() const override { return output_is_screen_; }
  bool InputIsKeyboard() const override { return input_is_keyboard_; }
  bool ReadKey() override;
  void DiscardTypeahead() override;
  void Pause(int milliseconds) override;
  void Flush() override;
  void Restore() override;

 private:
  bool ReadKeyFromConsole();

  HANDLE output_;
  HANDLE input_;
  bool output_is_screen_;
  bool input_is_keyboard_;
  std::string pending_;
};

// Files of the working directory (or of a directory named in the file
// name, with backslashes, slashes or a drive). Windows compares names
// without regard to case itself; wildcards are matched by the program's own
// DOS rules, never by Windows', which also match the short 8.3 aliases of
// long names. A device name (NUL, CON, COM1, LPT1, with or without an
// extension) is no file: opening it is refused with 75. Names are code
// page 437; full names are UTF-8.
class WindowsFileSystem : public FileSystem {
 public:
  WindowsFileSystem() = default;
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

  ErrorCode Open(std::string_view name, OpenMode mode, FileHandle& handle,
                 std::string& full_name) override;
  ErrorCode Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) override;
  ErrorCode Write(FileHandle handle, std::string_view bytes) override;
  ErrorCode Truncate(FileHandle handle) override;
  ErrorCode Length(FileHandle handle, std::int64_t& length) override;
  ErrorCode Close(FileHandle handle) override;
  void Abandon(FileHandle handle) override;
  ErrorCode Match(std::string_view pattern, std::vector<std::string>& full_names) override;
  ErrorCode Remove(const std::string& full_name) override;
  ErrorCode Identify(std::string_view name, FileIdentity& identity) override;

  // Removes the working directory's replacements whose writer no longer
  // runs: a run killed while it wrote leaves them behind.
  void RemoveAbandonedReplacements();

  // The system's handle behind an open FileHandle; INVALID_HANDLE_VALUE
  // for one that is not open.
  HANDLE NativeHandle(FileHandle handle) const;

 private:
  struct Replacement {
    std::wstring temp;    // written now
    std::wstring target;  // whose place it takes at Close
  };
  HANDLE Take(FileHandle handle);

  std::vector<HANDLE> handles_;  // by FileHandle; INVALID_HANDLE_VALUE when free
  std::map<FileHandle, Replacement> replacing_;
};

// Runs the program named by COMSPEC, or the bundled interpreter beside the
// running executable when COMSPEC is unset or empty, as
// "INTERPRETER /C LINE": the line goes on the command line verbatim, since
// the interpreter parses its own command line.
class WindowsProcessRunner : public ProcessRunner {
 public:
  explicit WindowsProcessRunner(std::wstring fallback_interpreter);
  ErrorCode Run(std::string_view command_line, int& exit_status) override;
  // COMSPEC is cmd.exe here, whatever runs the line in the end.
  std::string_view Specials() const override { return kCmdSpecials; }

 private:
  std::wstring fallback_interpreter_;
};

class WindowsClock : public Clock {
 public:
  Date Today() override;
};

// Starts `program` with the command line `command_line` (its own name
// first, as Windows passes it), sharing the console and the standard
// handles, and waits for it. Returns its exit status, or -1 with
// GetLastError set when it could not be started.
long RunAndWait(const std::wstring& program, std::wstring command_line);

// The value of an environment variable; "" when it is unset.
std::wstring EnvironmentVariable(const wchar_t* name);

// What follows the program's name on a Windows command line, the blanks
// after the name skipped: the name ends at its closing quote when it
// starts with one, else at the first blank or tab, as the C runtime reads
// it.
std::wstring_view CommandTail(std::wstring_view command_line);

// The directory that holds the running executable.
std::wstring ExecutableDirectory();

// The interpreter used without COMSPEC: korvel-cmd.exe beside the running
// executable.
std::wstring BundledInterpreter();

// Gives each of standard input, output and error that is missing (as a
// scheduler may start a program) the NUL device, so that every write and
// read has somewhere to go. Called first thing in main.
void EnsureStandardHandles();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_
