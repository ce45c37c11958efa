// SPDX-License-Identifier: MIT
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
//                           then PROGRAM.BAT. Arguments split at blanks
//                           (on Windows the program parses the rest of
//                           the line itself).
// No line is ever handed to a shell.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/command_line.h"
#include "interpreter/launch.h"
#include "platform/dos_names.h"
#include "platform/system.h"

namespace korvel::tools::interpreter {
namespace {

int Delete(FileSystem& files, std::string_view pattern) {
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
std::string FindProgram(FileSystem& files, const std::string& name) {
  std::vector<std::string> directories{"."};
  if (name.find_first_of("/\\") != std::string::npos) {
    directories.clear();
    directories.emplace_back();
  } else {
    for (std::string& directory : PathDirectories()) directories.push_back(std::move(directory));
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
  std::erase_if(candidates, [](const std::string& candidate) { return HasWildcards(candidate); });
  if (candidates.empty()) return "";
  for (const std::string& directory : directories) {
    std::string found = FindRunnable(files, directory, candidates);
    if (!found.empty()) return found;
  }
  return "";
}

int Execute(FileSystem& files, std::string_view line) {
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return 0;
  if (SameDosName(words[0], "IF") && words.size() >= 3 && SameDosName(words[1], "EXIST")) {
    std::vector<std::string> matches;
    if (files.Match(words[2], matches) != ErrorCode::kNone) return 0;
    return Execute(files, AfterWords(line, 3));
  }
  if (SameDosName(words[0], "DEL") || SameDosName(words[0], "ERASE")) {
    return Delete(files, words.size() > 1 ? std::string_view(words[1]) : std::string_view());
  }
  std::string program = FindProgram(files, words[0]);
  int status = program.empty() ? -1 : RunProgram(program, words, AfterWords(line, 1));
  if (status < 0) {
    std::fputs("Bad command or file name\r\n", stderr);
    return 1;
  }
  return status;
}

}  // namespace
}  // namespace korvel::tools::interpreter

namespace {

constexpr char kUsage[] =
    "usage: korvel-cmd /C command-line\n"
    "Carries out one command line as the DOS command interpreter would, for korvel:\n"
    "  IF EXIST name command   the command, when a file matches the name\n"
    "  DEL name                deletes the files that match the name\n"
    "  program arguments       the program found in the current directory, then PATH\n"
    "  ... > FILE, ... > NUL   standard output to FILE, or nowhere\n"
    "No line is handed to a shell. See korvel-cmd(1).\n";

}  // namespace

int main(int argc, char** argv) {
  namespace interpreter = korvel::tools::interpreter;
  korvel::ReadyStandardStreams();
  std::string arguments = korvel::CommandTail(argc, argv);
  std::vector<std::string> words = interpreter::SplitWords(arguments);
  // What a Linux user types to ask; korvel itself only ever passes /C.
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "--version")) {
    std::fputs(words[0] == "--help" ? kUsage : "korvel-cmd " KORVEL_VERSION "\n", stdout);
    return 0;
  }
  if (words.empty() || !korvel::SameDosName(words[0], "/C")) {
    std::fputs("usage: korvel-cmd /C command-line\n", stderr);
    return 1;
  }
  std::string line(interpreter::AfterWords(arguments, 1));
  std::string target = interpreter::TakeRedirection(line);
  if (!target.empty() && !korvel::RedirectStandardOutput(target)) {
    std::fputs("File creation error\r\n", stderr);
    return 1;
  }
  std::unique_ptr<korvel::FileSystem> files = korvel::MakeSystemFileSystem();
  int status = interpreter::Execute(*files, line);
  std::fflush(stdout);
  return status;
}
