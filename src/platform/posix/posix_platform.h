#ifndef KORVEL_PLATFORM_POSIX_POSIX_PLATFORM_H_
#define KORVEL_PLATFORM_POSIX_POSIX_PLATFORM_H_

#include <termios.h>

#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"

namespace korvel {

// Standard output and input. On a terminal, VT sequences clear the screen and
// set colours, and code page 437 is shown as UTF-8; redirected output gets
// the bytes unchanged and no control sequences at all, or, with
// `text_output`, the terminal's text with LF line ends, for a log.
class PosixConsole : public ConsoleDevice {
 public:
  explicit PosixConsole(bool text_output = false);
  ~PosixConsole() override;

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
  bool ReadKeyFromTerminal();
  void RestoreTerminalMode();

  bool output_is_screen_;
  bool text_output_;  // redirected, as UTF-8 text with LF line ends
  bool colours_set_ = false;
  bool held_cr_ = false;  // text output: a CR whose next byte is to come
  bool input_is_keyboard_;
  std::string pending_;
};

// Files of the working directory (or of a directory named in the file name).
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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

 private:
  struct Replacement {
    std::string temp;     // written now
    std::string target;   // whose place it takes at Close
    bool target_existed;  // there was a file to swap places with
    bool reused = false;  // temp is an earlier target, written over in place
    std::size_t written = 0;
  };
  ErrorCode OpenReplacement(const std::string& directory, const std::string& path, bool exists,
                            const std::string& entry, FileHandle& handle, std::string& full_name);
  std::string FullName(const std::string& directory, const std::string& entry);

  std::map<FileHandle, Replacement> replacing_;
  // By target, the hidden file that held its last content, to be written
  // over for its next replacement; removed when the file system goes.
  std::map<std::string, std::string> spares_;
  std::string working_directory_;  // canonical, once asked for
};

// Runs the program named by COMSPEC, or the bundled interpreter beside the
// running executable when COMSPEC is unset or empty.
class PosixProcessRunner : public ProcessRunner {
 public:
  // `fallback_interpreter` is the interpreter used without COMSPEC.
  explicit PosixProcessRunner(std::string fallback_interpreter);
  ErrorCode Run(std::string_view command_line, int& exit_status) override;
  // The bundled interpreter gives "&", "^", "%" and quotes no meaning, as
  // DOS did not.
  std::string_view Specials() const override { return kDosSpecials; }

 private:
  std::string fallback_interpreter_;
};

class PosixClock : public Clock {
 public:
  Date Today() override;
};

// The directory that holds the running executable, or "." when unknown.
std::string ExecutableDirectory();

// The interpreter used without COMSPEC: korvel-cmd beside the running
// executable, else where the install put it.
std::string BundledInterpreter();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (as some
// schedulers start a program), so that no file opened later takes the place
// of standard input or output. Called first thing in main.
void EnsureStandardDescriptors();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_POSIX_PLATFORM_H_
