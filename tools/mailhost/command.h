// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_COMMAND_H_
#define KORVEL_TOOLS_MAILHOST_COMMAND_H_

// A program the store asks (doveadm), run without a shell: its words as
// the settings give them, in a process group of its own, `input` on its
// standard input, its standard output read line by line as it comes, so
// that an answer of any length costs no memory, its standard error kept
// for the complaint. Past its time the whole group is killed: nothing may
// wait for ever.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::mailhost {

struct CommandResult {
  bool ran = false;        // it was started
  bool timed_out = false;  // and killed at its time
  int status = -1;         // its exit status; -1 when it did not exit
  std::string errors;      // the last of its standard error, one line
};

// `line` gets each line of standard output without its LF (and a CR
// before it), the last one even without a line end.
CommandResult RunCommand(const std::vector<std::string>& command, const std::string& input,
                         int seconds, const std::function<void(std::string_view)>& line);

// What `result` says of `command` in a complaint: "" when it exited 0.
std::string CommandProblem(const std::vector<std::string>& command, const CommandResult& result,
                           int seconds);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_COMMAND_H_
