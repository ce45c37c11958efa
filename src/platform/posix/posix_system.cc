// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_outside_files.h"
#include "platform/posix/posix_process_runner.h"
#include "platform/system.h"
#include "protocol/settings_file.h"

namespace korvel {
namespace {

// A variable that an administrator sets to ask for something: set, and
// neither empty nor "0".
bool Asked(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// The summary line, to syslog as "korvel" of the mail facility (in the
// mail log, beside the mail server's own lines), or to standard error,
// where the journal takes a service's output.
class PosixSystemLog : public SystemLog {
 public:
  explicit PosixSystemLog(bool to_syslog) : to_syslog_(to_syslog) {}
  void Write(std::string_view line, bool fell_short) override {
    std::string text = Cp437ToUtf8(line);
    if (to_syslog_) {
      openlog("korvel", LOG_PID, LOG_MAIL);
      syslog(fell_short ? LOG_WARNING : LOG_INFO, "%s", text.c_str());
      closelog();
      return;
    }
    text += '\n';
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text.data(), text.size());
  }

 private:
  bool to_syslog_;
};

bool LockByte(int fd) {
  struct flock byte = {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = 0;
  byte.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &byte) == 0;
}

// A lock file that others could open (one an earlier version made with
// the umask's mode) is put out of their reach while this run holds it: a
// new one, of mode 0600 and locked too, takes its name. A run that opens
// either now finds it held.
void ReplaceWideLockFile(const std::string& name) {
  const std::string fresh = name + ".new";
  unlink(fresh.c_str());
  int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (!LockByte(fd) || rename(fresh.c_str(), name.c_str()) != 0) {
    unlink(fresh.c_str());
    close(fd);
  }
}

// Holds the working directory for this run: an exclusive lock on the
// first byte of its lock file, an open file description lock, which the
// process's other descriptors of the file cannot drop and which meets
// every other fcntl lock of that byte. The file is this user's alone
// (0600): anyone who could read it could hold a shared lock and stop
// every run. False when another run holds it; a lock that cannot be had
// for another reason, or a lock file of another user's or open to
// others and held, is said in `problem` (and the run goes on unlocked).
// No settings file, no lock: such a run reads nothing, writes nothing,
// ends.
bool LockWorkingDirectory(FileSystem& files, std::string& problem) {
  FileIdentity settings;
  if (files.Identify(protocol::kSettingsFile, settings) != ErrorCode::kNone) return true;
  const std::string name(kLockFileName);
  // The descriptor stays open, and the lock with it, until the process
  // ends; it is closed on exec, so no child holds it.
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem = name + ": " + (errno == ELOOP ? "a link" : std::strerror(errno));
    return true;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    problem = name + ": " + std::strerror(errno);
    close(fd);
    return true;
  }
  if (info.st_uid != geteuid()) {
    problem = name + " belongs to uid " + std::to_string(info.st_uid) +
              ", not to the user korvel runs as: refused; remove it";
    close(fd);
    return true;
  }
  const bool wide = (info.st_mode & 077) != 0;
  if (LockByte(fd)) {
    if (wide) ReplaceWideLockFile(name);
    return true;
  }
  if (errno != EAGAIN && errno != EACCES) {
    problem = name + ": " + std::strerror(errno);
  } else if (wide) {
    // Held, but others may open it: maybe a run, maybe anyone's hold.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    problem = name + " is held, and others may open it (mode " + mode +
              "): refused; remove it when no run works here";
  } else {
    close(fd);
    return false;
  }
  close(fd);
  return true;
}

int ReadyProcess() {
  EnsureStandardDescriptors();
  std::signal(SIGPIPE, SIG_IGN);  // a closed output is no reason to fail
  return 0;
}

}  // namespace

// The variables a service sets: KORVEL_STATUS (an exit status that tells),
// KORVEL_CONSOLE=utf8 (redirected output as UTF-8 text with LF line ends)
// KORVEL_SUMMARY=syslog or stderr (one line a run), KORVEL_RECORD (the
// path of the run's record) and KORVEL_DRY_RUN (the directory of a dry
// run's messages).
struct SystemPlatform::Parts {
  Parts(int argc, char** argv)
      : ready(ReadyProcess()),
        console(MakePosixConsole(std::string_view(Value("KORVEL_CONSOLE")) == "utf8")),
        files(MakePosixFileSystem()),
        processes(MakePosixProcessRunner(BundledInterpreter())),
        clock(MakePosixClock()),
        outside(MakePosixOutsideFiles()),
        log(std::string_view(Value("KORVEL_SUMMARY")) == "syslog"),
        platform{*console, *files, *processes, *clock, CommandTail(argc, argv)} {
    platform.exit_status = Asked("KORVEL_STATUS");
    const std::string_view summary = Value("KORVEL_SUMMARY");
    if (summary == "syslog" || summary == "stderr") platform.log = &log;
    platform.record_path = Value("KORVEL_RECORD");
    platform.dry_run_directory = Value("KORVEL_DRY_RUN");
    platform.outside = outside.get();
    if (!platform.record_path.empty()) {
      platform.host = PosixHostName();
      platform.working_directory = PosixWorkingDirectory();
    }
    platform.directory_in_use = !LockWorkingDirectory(*files, platform.lock_problem);
    // Holding the lock, every replacement here is one that a killed run
    // left, whatever process its name gives.
    if (!platform.directory_in_use && platform.lock_problem.empty()) RemoveAbandonedReplacements();
  }
  static const char* Value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
  }
  int ready;  // first: the console looks at the descriptors it fixed
  std::unique_ptr<ConsoleDevice> console;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<ProcessRunner> processes;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<OutsideFiles> outside;
  PosixSystemLog log;
  Platform platform;
};

SystemPlatform::SystemPlatform(int argc, char** argv)
    : parts_(std::make_unique<Parts>(argc, argv)) {}

SystemPlatform::~SystemPlatform() = default;

Platform& SystemPlatform::platform() { return parts_->platform; }

std::unique_ptr<FileSystem> MakeSystemFileSystem() { return MakePosixFileSystem(); }

std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void ReadyStandardStreams() { EnsureStandardDescriptors(); }

bool RedirectStandardOutput(std::string_view name) {
  int fd = -1;
  if (SameDosName(name, "NUL")) {
    fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  } else {
    std::unique_ptr<FileSystem> files = MakePosixFileSystem();
    std::string full_name;
    if (files->Open(name, OpenMode::kWrite, fd, full_name) != ErrorCode::kNone) return false;
    if (files->Truncate(fd) != ErrorCode::kNone) {
      close(fd);
      return false;
    }
  }
  if (fd < 0) return false;
  std::fflush(stdout);
  if (fd != STDOUT_FILENO) {
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  return true;
}

}  // namespace korvel
