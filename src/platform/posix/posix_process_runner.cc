// SPDX-License-Identifier: MIT
#include "platform/posix/posix_process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
  ErrorCode Run(std::string_view command_line, int& exit_status, Said& said) override;
  bool Pass(std::string_view name, std::string_view value) override {
    return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
  }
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

// Keeps the first lines of what passes through.
class SaidLines {
 public:
  explicit SaidLines(Said& said) : said_(said) {}
  void Add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') {
        End();
      } else if (line_.size() < kSaidLength) {
        line_ += data[i];
      }
    }
  }
  void End() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (said_.lines.size() < kSaidLines) {
      said_.lines.push_back(std::move(line_));
    } else {
      said_.cut = true;
    }
    line_.clear();
  }
  void Finish() {
    if (!line_.empty()) End();
  }

 private:
  Said& said_;
  std::string line_;
};

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t wrote = write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// Passes what the child writes on `errors` on to this process's standard
// error as it comes, keeping its first lines, until the child has ended
// (what it left behind may hold the pipe for ever) and it is read out.
void Relay(pid_t child, int errors, Said& said, int& status) {
  SaidLines lines(said);
  int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool ended = false;
  char buffer[4096];
  for (;;) {
    pollfd waits[2] = {{errors, POLLIN, 0}, {exited, POLLIN, 0}};
    // Without a descriptor for the child's end, look at it every 10 ms.
    if (poll(waits, exited >= 0 ? 2 : 1, exited >= 0 ? -1 : 10) < 0 && errno != EINTR) break;
    if (!ended && waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      fcntl(errors, F_SETFL, O_NONBLOCK);
    }
    ssize_t got = read(errors, buffer, sizeof buffer);
    if (got > 0) {
      WriteAll(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
      lines.Add(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // The pipe's end, or, once the child has ended, nothing more to read.
    if (got == 0 || ended) break;
  }
  lines.Finish();
  if (exited >= 0) close(exited);
  while (!ended && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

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
ErrorCode PosixProcessRunner::Run(std::string_view command_line, int& exit_status, Said& said) {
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
  // Its standard error comes through a pipe, read as it comes; where no
  // pipe can be had it is this process's own, as it always was.
  int errors[2] = {-1, -1};
  const bool relayed = pipe2(errors, O_CLOEXEC) == 0;
  volatile int exec_error = 0;
  pid_t child = vfork();
  if (child == 0) {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    if (relayed) dup2(errors[1], STDERR_FILENO);
    execve(interpreter.c_str(), argv, environ);
    exec_error = errno;
    _exit(127);
  }
  if (relayed) close(errors[1]);
  int error = child < 0 ? errno : exec_error;
  if (child > 0 && error != 0) waitpid(child, nullptr, 0);
  if (child < 0 || error != 0) {
    if (relayed) close(errors[0]);
    return ErrorFromErrno(error, FileOperation::kStart);
  }
  int status = 0;
  if (relayed) {
    Relay(child, errors[0], said, status);
    close(errors[0]);
  } else {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A signal's end is reported as a shell reports it.
  exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ErrorCode::kNone;
}

std::unique_ptr<ProcessRunner> MakePosixProcessRunner(std::string fallback_interpreter) {
  return std::make_unique<PosixProcessRunner>(std::move(fallback_interpreter));
}

}  // namespace korvel
