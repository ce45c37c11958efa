#ifndef KORVEL_POSTOFFICE_RUN_TOOL_H_
#define KORVEL_POSTOFFICE_RUN_TOOL_H_

#include <string_view>

#include "text/runtime.h"

namespace korvel {

// The longest command line that DOS lets the interpreter take after "/C ".
constexpr std::size_t kMaxCommandLine = 124;

// Runs `command_line` through the command interpreter (COMSPEC) and waits
// for it to end; neither its status nor its output is looked at. The
// console is flushed first, so that what the program wrote stands before
// what the child writes. Raises 5 for an empty line or one over 124 characters
// (nothing runs), or for an interpreter that cannot be started, 7 when memory is short.
void RunTool(Runtime& rt, std::string_view command_line);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_RUN_TOOL_H_
