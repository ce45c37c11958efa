// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_SYSTEM_COMMAND_H_
#define KORVEL_TOOLS_SYSTEM_COMMAND_H_

// Every program a store starts (doveadm, a delivery command) goes through
// RunCommand: run without a shell, its words as the settings give them,
// in a process group of its own, `input` on its standard input, its
// standard output read line by line as it comes (so that an answer of any
// length costs no more memory than its longest line), its standard error
// line by line beside it. Past its time the whole group is killed:
// nothing may wait for ever.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::system {

// The longest line of standard output a command may give: past it the
// command is killed and its answer is no answer.
constexpr std::size_t kLongestLine = 1 << 20;
// What is kept of a line of standard error.
constexpr std::size_t kLongestErrorLine = 4096;

struct CommandResult {
  bool ran = false;        // it was started
  bool timed_out = false;  // and killed at its time
  bool overlong = false;   // and killed for a line longer than kLongestLine
  int status = -1;         // its exit status; -1 when it did not exit
  int signal = 0;          // the signal that ended it, 0 for none
  bool read_all = true;    // it read every byte of its input before it ended
  std::size_t input_read = 0;
  std::string errors;  // the last line of its standard error
};

// How a command's output is taken. `line` gets each line of standard
// output without its LF (and a CR before it), the last one even without a
// line end; without it the command's standard output joins its standard
// error (a delivery command's words must not mix into a listing).
// `error_line` gets each line of standard error, cut at
// kLongestErrorLine; without it only the last is kept.
struct CommandOutput {
  std::function<void(std::string_view)> line;
  std::function<void(std::string_view)> error_line;
};

// Runs `command` (a program, found by the PATH unless it holds a slash,
// and its arguments) for at most `seconds`.
CommandResult RunCommand(const std::vector<std::string>& command, const std::string& input,
                         int seconds, const CommandOutput& output);
// The same, standard output to `line`.
CommandResult RunCommand(const std::vector<std::string>& command, const std::string& input,
                         int seconds, const std::function<void(std::string_view)>& line);

// What `result` says of `command` in a complaint: "" when it exited 0
// within its time, having read all its input.
std::string CommandProblem(const std::vector<std::string>& command, const CommandResult& result,
                           int seconds);

}  // namespace korvel::tools::system

#endif  // KORVEL_TOOLS_SYSTEM_COMMAND_H_
