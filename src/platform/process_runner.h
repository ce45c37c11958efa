// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_PROCESS_RUNNER_H_
#define KORVEL_PLATFORM_PROCESS_RUNNER_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"

namespace korvel {

// The characters that the DOS interpreter, and korvel-cmd after it, act on
// in a command line: redirection and the pipe. cmd.exe acts on more.
constexpr std::string_view kDosSpecials = "<>|";
// cmd.exe's: beside those, "&" (a second command), "^" (an escape), "%"
// (a variable) and the double quote (which hides what follows it).
constexpr std::string_view kCmdSpecials = "<>|&^%\"";

// What a line's programs said on their standard error, as a run keeps it
// beside their exit status: the first kSaidLines lines, each cut at
// kSaidLength bytes, without their line ends.
constexpr std::size_t kSaidLines = 20;
constexpr std::size_t kSaidLength = 400;
struct Said {
  std::vector<std::string> lines;
  bool cut = false;  // more was said than is kept
};

// Runs command lines through the command interpreter.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Starts the command interpreter with "/C" and `command_line`, letting it
  // share the console and working directory, and waits until it ends.
  // `exit_status` becomes the interpreter's exit status, which is the
  // line's program's: non-zero also when a signal ended it. What the
  // programs write on their standard error reaches this process's as it
  // comes, and where the system lets it be read on the way (POSIX; not
  // Windows, whose stand-in programs say everything on standard output),
  // its first lines are kept in `said`, which otherwise stays empty. A
  // program left behind holding standard error is not waited for. Fails
  // with 5 when the interpreter cannot be started, 7 when memory is too
  // short to start it; `exit_status` is then untouched.
  virtual ErrorCode Run(std::string_view command_line, int& exit_status, Said& said) = 0;

  // Sets the environment variable `name` to `value` for every program
  // started from now on. False when the system refuses it.
  virtual bool Pass(std::string_view name, std::string_view value) = 0;

  // The characters of a command line that this system's interpreter acts
  // on, beyond the control characters that end or split a line: a value
  // holding one must not go onto a line, or it would write or run
  // something the line does not say.
  virtual std::string_view Specials() const = 0;
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_PROCESS_RUNNER_H_
