// korvel-cmd: the command interpreter that korvel uses when COMSPEC is not
// set. Invoked as `korvel-cmd /C LINE`, it does what the program needs of
// the DOS command interpreter and no more:
//   IF EXIST name command   runs the command when a file matches the name
//   DEL name                deletes the matching files ("*" and "?")
//   ... > FILE, ... > NUL   sends standard output to a file (created in
//                           capitals, or found whatever its case) or nowhere
//   PROGRAM args            runs the program found as DOS finds one: the
//                           working directory first, then each PATH
//                           directory; in each, PROGRAM.COM, PROGRAM.EXE,
//                           then PROGRAM.BAT. Arguments split at blanks;
//                           the program takes the interpreter's place.
// No line is ever handed to a shell.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/command_line.h"
#include "platform/dos_names.h"
#include "platform/posix/posix_platform.h"

extern char** environ;

namespace korvel {
namespace {

PosixFileSystem files;

bool RedirectOutput(const std::string& target) {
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
  if (fd < 0) {
    std::fputs("File creation error\r\n", stderr);
    return false;
  }
  std::fflush(stdout);
  if (fd != STDOUT_FILENO) {
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  return true;
}

int Delete(std::string_view pattern) {
  std::vector<std::string> matches;
  if (pattern.empty() || files.Match(pattern, matches) != ErrorCode::kNone) {
    std::fputs("File not found\r\n", stdout);
    return 1;
  }
  int status = 0;
  for (const std::string& name : matches) {
    if (files.Remove(name) != ErrorCode::kNone) {
      std::fputs("Access denied\r\n", stdout);
      status = 1;
    }
  }
  return status;
}

// The executable that DOS would run for `name`, or "" when there is none.
std::string FindProgram(const std::string& name) {
  std::vector<std::string> directories{"."};
  if (name.find_first_of("/\\") != std::string::npos) {
    directories.clear();
    directories.emplace_back();
  } else if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view directory = rest.substr(0, colon);
      if (!directory.empty()) directories.emplace_back(directory);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : DosUpper(name.substr(dot));
  bool explicit_extension = extension == ".COM" || extension == ".EXE" || extension == ".BAT";
  std::vector<std::string> candidates;
  if (explicit_extension) {
    candidates = {name};
  } else {
    candidates = {name + ".COM", name + ".EXE", name + ".BAT"};
  }
  for (const std::string& directory : directories) {
    for (const std::string& candidate : candidates) {
      if (HasWildcards(candidate)) continue;
      std::string pattern = directory.empty() ? candidate : directory + "/" + candidate;
      std::vector<std::string> matches;
      if (files.Match(pattern, matches) != ErrorCode::kNone) continue;
      for (const std::string& match : matches) {
        if (access(match.c_str(), X_OK) == 0) return match;
      }
    }
  }
  return "";
}

int RunProgram(const std::vector<std::string>& words) {
  std::string program = FindProgram(words[0]);
  if (program.empty()) {
    std::fputs("Bad command or file name\r\n", stderr);
    return 1;
  }
  std::vector<std::string> arguments(words);
  arguments[0] = program;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The program is the line's last command and its status the line's, so
  // it takes the interpreter's place: one process less for every command.
  std::fflush(stdout);
  execve(program.c_str(), argv.data(), environ);
  std::fputs("Bad command or file name\r\n", stderr);
  return 1;
}

int Execute(std::string_view line) {
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return 0;
  if (SameDosName(words[0], "IF") && words.size() >= 3 && SameDosName(words[1], "EXIST")) {
    std::vector<std::string> matches;
    if (files.Match(words[2], matches) != ErrorCode::kNone) return 0;
    return Execute(AfterWords(line, 3));
  }
  if (SameDosName(words[0], "DEL") || SameDosName(words[0], "ERASE")) {
    return Delete(words.size() > 1 ? std::string_view(words[1]) : std::string_view());
  }
  return RunProgram(words);
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
  korvel::EnsureStandardDescriptors();
  if (argc < 3 || !korvel::SameDosName(argv[1], "/C")) {
    std::fputs("usage: korvel-cmd /C command-line\n", stderr);
    return 1;
  }
  std::string line = argv[2];
  for (int i = 3; i < argc; ++i) line += std::string(" ") + argv[i];
  std::string target = korvel::TakeRedirection(line);
  if (!target.empty() && !korvel::RedirectOutput(target)) return 1;
  int status = korvel::Execute(line);
  std::fflush(stdout);
  return status;
}
