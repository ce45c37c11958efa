// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_FAKE_PLATFORM_H_
#define KORVEL_PLATFORM_FAKE_PLATFORM_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvel {

// A console that keeps what was written. `output` holds the bytes as the
// program wrote them; `transcript` holds the same with "{clear}" and
// "{colour F,B}" where the screen was cleared or coloured.
class FakeConsole : public ConsoleDevice {
 public:
  void Write(std::string_view bytes) override;
  void ClearScreen() override;
  void SetColours(int foreground, int background) override;
  bool OutputIsScreen() const override { return screen; }
  bool InputIsKeyboard() const override { return keyboard; }
  bool ReadKey() override;
  void DiscardTypeahead() override { ++discards; }
  void Pause(int) override { ++pauses; }
  void Flush() override { flushed = output.size(); }
  void Restore() override { ++restores; }

  bool screen = false;
  bool keyboard = false;
  int keys = 0;  // keys waiting; ReadKey fails once they are used up
  int keys_read = 0;
  int discards = 0;
  int pauses = 0;
  int restores = 0;
  std::size_t flushed = 0;  // how much of `output` had been flushed
  std::string output;
  std::string transcript;
};

enum class FileCall {
  kOpen,
  kRead,
  kWrite,
  kTruncate,
  kLength,
  kClose,
  kMatch,
  kRemove,
  kIdentify,
};

// A working directory held in memory, held to the contract of FileSystem
// as the real ones are (file_system_contract_test.cc). Names match without
// regard to case (so one name is always one file); created files get their
// names in capitals; it has no subdirectories, links, pipes or devices.
// Any call can be told to fail; a kReplace file that fails is never put in
// place.
class FakeFileSystem : public FileSystem {
 public:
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

  void Put(std::string_view name, std::string data);
  bool Exists(std::string_view name) const;
  // The file's bytes; empty when it does not exist.
  std::string Contents(std::string_view name) const;
  // The name as stored, in the case it was created with.
  std::string StoredName(std::string_view name) const;
  void SetReadOnly(std::string_view name);
  // The names of every file, as stored, in the order of their capitals.
  std::vector<std::string> Names() const;

  // Every later call of that kind on the file fails with `code`; an empty
  // name fails the call for every file.
  void Fail(FileCall call, std::string_view name, ErrorCode code);
  void ClearFailures() { failures_.clear(); }

  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  // How many times Identify was asked, of any file, and Open of each (by
  // its name in capitals).
  int identify_calls = 0;
  std::map<std::string, int> opens;
  // Opens beyond this many at once fail as the system would.
  int max_open = 64;

 private:
  struct File {
    std::string name;
    std::string data;
    bool read_only = false;
    std::int64_t version = 0;  // changes with every write: the modification time
  };
  struct Handle {
    std::string key;
    std::size_t position = 0;
    bool replacing = false;  // kReplace: written to `pending`, put in place at Close
    std::string pending;
  };
  ErrorCode Injected(FileCall call, const std::string& key) const;

  std::map<std::string, File> files_;  // by upper-case name
  std::map<FileHandle, Handle> handles_;
  std::map<std::pair<FileCall, std::string>, ErrorCode> failures_;
  FileHandle next_handle_ = 3;
  std::int64_t next_version_ = 1;
};

// Records the command lines it is given. A line that ends in "> NAME" for
// a NAME of `outputs` (in capitals) writes that text into the file, as the
// program whose output the interpreter redirects would; then `action`, if
// set, runs, and a test uses it to write other files and to answer the
// line's exit status. `result` fails every start.
class FakeProcessRunner : public ProcessRunner {
 public:
  explicit FakeProcessRunner(FakeFileSystem& files) : files_(files) {}
  ErrorCode Run(std::string_view command_line, int& exit_status, Said& said) override;
  std::string_view Specials() const override { return specials; }
  bool Pass(std::string_view name, std::string_view value) override {
    passed[std::string(name)] = std::string(value);
    return true;
  }

  std::vector<std::string> commands;
  std::map<std::string, std::string> passed;  // the variables passed, by name
  std::map<std::string, std::string> outputs;
  // What a command said on standard error: the lines of the first entry
  // whose key the command line holds.
  std::map<std::string, std::vector<std::string>> errors;
  std::function<int(const std::string&)> action;
  ErrorCode result = ErrorCode::kNone;
  std::string_view specials = kDosSpecials;  // kCmdSpecials plays Windows

 private:
  FakeFileSystem& files_;
};

class FakeClock : public Clock {
 public:
  Date Today() override { return today; }
  std::string Timestamp() override { return timestamp; }
  double Seconds() override { return seconds += 0.25; }  // each reading a quarter later
  Date today{2026, 12, 23};
  std::string timestamp = "2026-12-23T02:30:00+01:00";
  double seconds = 100;
};

// Outside files held in memory by path: `files` holds what was committed,
// `directories` the directories there are. `fail_create` and
// `fail_commit` refuse every path that contains them (any when "*").
class FakeOutsideFiles : public OutsideFiles {
 public:
  std::unique_ptr<NewFile> Create(const std::string& path, std::string& problem) override;
  bool MakeDirectory(const std::string& path, std::string& problem) override;
  std::map<std::string, std::string> files;
  std::vector<std::string> directories;
  std::string fail_create, fail_commit;
  int uncommitted = 0;  // new files dropped without a commit
};

// The four fakes, wired into a Platform.
struct FakePlatform {
  FakeConsole console;
  FakeFileSystem files;
  FakeProcessRunner processes{files};
  FakeClock clock;
  FakeOutsideFiles outside;
  Platform platform{console, files, processes, clock, ""};
  FakePlatform() { platform.outside = &outside; }
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_FAKE_PLATFORM_H_
