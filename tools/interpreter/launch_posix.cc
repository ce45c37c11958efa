// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "interpreter/command_line.h"
#include "interpreter/launch.h"
#include "platform/dos_names.h"

extern char** environ;

namespace korvel::tools::interpreter {

std::vector<std::string> PathDirectories() {
  const char* path = std::getenv("PATH");
  return SplitList(path == nullptr ? "" : path, ':');
}

namespace {

bool IsRunnable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

// A directory of the PATH is read once for all the candidates: the search
// for one program is one pass over each directory, not three.
std::string FindRunnable(FileSystem& files, const std::string& directory,
                         const std::vector<std::string>& candidates) {
  if (directory.empty()) {
    for (const std::string& candidate : candidates) {
      std::vector<std::string> matches;
      if (files.Match(candidate, matches) != ErrorCode::kNone) continue;
      for (const std::string& match : matches) {
        if (IsRunnable(match)) return match;
      }
    }
    return "";
  }
  std::vector<std::string> found(candidates.size());
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return "";
  while (dirent* item = readdir(dir)) {
    std::string_view name = item->d_name;
    if (name.empty() || name[0] == '.') continue;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (SameDosName(name, candidates[i]) && (found[i].empty() || name < found[i])) {
        found[i] = name;
      }
    }
  }
  closedir(dir);
  for (const std::string& entry : found) {
    if (entry.empty()) continue;
    std::string path = directory == "/" ? "/" + entry : directory + "/" + entry;
    if (IsRunnable(path)) return path;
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

}  // namespace korvel::tools::interpreter
