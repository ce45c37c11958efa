#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "interpreter/command_line.h"
#include "interpreter/launch.h"
#include "platform/dos_names.h"
#include "platform/posix/posix_platform.h"

extern char** environ;

namespace korvel {

std::string ReadyAndTakeArguments(int argc, char** argv) {
  EnsureStandardDescriptors();
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  return arguments;
}

bool RedirectOutput(FileSystem& files, const std::string& target) {
  int fd;
  if (SameDosName(target, "NUL")) {
    fd = open("/dev/null", O_WRONLY);
  } else {
    std::string full_name;
    if (files.Open(target, OpenMode::kWrite, fd, full_name) != ErrorCode::kNone) fd = -1;
    if (fd >= 0 && files.Truncate(fd) != ErrorCode::kNone) {
      close(fd);
      fd = -1;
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

std::vector<std::string> PathDirectories() {
  const char* path = std::getenv("PATH");
  return SplitList(path == nullptr ? "" : path, ':');
}

std::string FindRunnable(FileSystem& files, const std::string& directory,
                         const std::string& candidate) {
  std::string pattern = directory.empty() ? candidate : directory + "/" + candidate;
  std::vector<std::string> matches;
  if (files.Match(pattern, matches) != ErrorCode::kNone) return "";
  for (const std::string& match : matches) {
    if (access(match.c_str(), X_OK) == 0) return match;
  }
  return "";
}

int RunProgram(const std::string& program, const std::vector<std::string>& words,
               std::string_view) {
  std::vector<std::string> arguments(words);
  arguments[0] = program;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The program is the line's last command and its status the line's, so
  // it takes the interpreter's place: one process less for every command.
  std::fflush(stdout);
  execve(program.c_str(), argv.data(), environ);
  return -1;
}

}  // namespace korvel
