// SPDX-License-Identifier: MIT
#include "platform/posix/posix_process_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/posix/errno_map.h"

extern char** environ;

namespace korvel {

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
  std::optional<std::pair<dev_t, ino_t>> running_program_;  // asked once
};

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

// The file this process runs, as stat tells it; none when unknown.
std::optional<std::pair<dev_t, ino_t>> RunningProgram() {
  struct stat running;
  if (stat("/proc/self/exe", &running) != 0) return std::nullopt;
  return std::pair{running.st_dev, running.st_ino};
}

}  // namespace

PosixProcessRunner::PosixProcessRunner(std::string fallback_interpreter)
    : fallback_interpreter_(std::move(fallback_interpreter)), running_program_(RunningProgram()) {}

// The interpreter is started directly, never through a shell, with exactly
// two arguments: "/C" and the command line as it stands.
ErrorCode PosixProcessRunner::Run(std::string_view command_line, int& exit_status) {
  const char* comspec = std::getenv("COMSPEC");
  std::string interpreter =
      (comspec != nullptr && *comspec != '\0') ? comspec : fallback_interpreter_;
  // As its own interpreter this program would start the next run without
  // end.
  struct stat named;
  if (running_program_ && stat(interpreter.c_str(), &named) == 0 &&
      std::pair{named.st_dev, named.st_ino} == *running_program_) {
    return ErrorCode::kIllegalFunctionCall;
  }
  std::string line(command_line);
  char slash_c[] = "/C";
  char* argv[] = {interpreter.data(), slash_c, line.data(), nullptr};

  // The child shares the parent's memory until it execs, as posix_spawn's
  // does, but without resetting every signal's action: this program sets
  // none while it starts children, so only SIGPIPE, which the parent
  // ignores, needs its default back. The child reports a failed exec in
  // the memory it shares.
  volatile int exec_error = 0;
  pid_t child = vfork();
  if (child == 0) {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    execve(interpreter.c_str(), argv, environ);
    exec_error = errno;
    _exit(127);
  }
  int error = child < 0 ? errno : exec_error;
  if (child > 0 && error != 0) waitpid(child, nullptr, 0);
  if (child < 0 || error != 0) return ErrorFromErrno(error, FileOperation::kStart);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal's end is reported as a shell reports it.
  exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ErrorCode::kNone;
}

std::unique_ptr<ProcessRunner> MakePosixProcessRunner(std::string fallback_interpreter) {
  return std::make_unique<PosixProcessRunner>(std::move(fallback_interpreter));
}

}  // namespace korvel
