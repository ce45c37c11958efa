#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_platform.h"

extern char** environ;

namespace korvel {

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string full(path, static_cast<std::size_t>(n));
  std::size_t slash = full.rfind('/');
  return slash == std::string::npos ? "." : full.substr(0, slash == 0 ? 1 : slash);
}

std::string BundledInterpreter() {
  std::string beside = ExecutableDirectory() + "/korvel-cmd";
#ifdef KORVEL_INSTALLED_INTERPRETER
  if (access(beside.c_str(), X_OK) != 0) return KORVEL_INSTALLED_INTERPRETER;
#endif
  return beside;
}

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

namespace {

// Whether `program` is the file this process runs: as its own
// interpreter, each run would start the next without end.
bool IsRunningProgram(const std::string& program) {
  struct stat named, running;
  return stat(program.c_str(), &named) == 0 && stat("/proc/self/exe", &running) == 0 &&
         named.st_dev == running.st_dev && named.st_ino == running.st_ino;
}

}  // namespace

PosixProcessRunner::PosixProcessRunner(std::string fallback_interpreter)
    : fallback_interpreter_(std::move(fallback_interpreter)) {}

// The interpreter is started directly, never through a shell, with exactly
// two arguments: "/C" and the command line as it stands.
ErrorCode PosixProcessRunner::Run(std::string_view command_line, int& exit_status) {
  const char* comspec = std::getenv("COMSPEC");
  std::string interpreter =
      (comspec != nullptr && *comspec != '\0') ? comspec : fallback_interpreter_;
  if (IsRunningProgram(interpreter)) return ErrorCode::kIllegalFunctionCall;
  std::string line(command_line);
  char slash_c[] = "/C";
  char* argv[] = {interpreter.data(), slash_c, line.data(), nullptr};

  // The parent ignores SIGPIPE; the child starts with the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child;
  int error = posix_spawn(&child, interpreter.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    return (error == ENOMEM || error == EAGAIN) ? ErrorCode::kOutOfMemory
                                                : ErrorCode::kIllegalFunctionCall;
  }
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal's end is reported as a shell reports it.
  exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ErrorCode::kNone;
}

}  // namespace korvel
