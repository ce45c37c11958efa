// SPDX-License-Identifier: MIT
#ifndef KORVEL_POSTOFFICE_RUN_TOOL_H_
#define KORVEL_POSTOFFICE_RUN_TOOL_H_

#include <string_view>

#include "postoffice/tool_command.h"
#include "text/runtime.h"

namespace korvel {

// The longest command line that DOS lets the interpreter take after "/C ".
constexpr std::size_t kMaxCommandLine = 124;

// Runs `command_line` through the command interpreter (COMSPEC), waits for
// it to end and returns its exit status; its output is not looked at. The
// console is flushed first, so that what the program wrote stands before
// what the child writes. Raises 5 for an empty line or one over 124
// characters (nothing runs), or for an interpreter that cannot be started,
// 7 when memory is short.
int RunTool(Runtime& rt, std::string_view command_line);

// Runs a post-office program's command as RunTool does and returns its
// exit status. A program that exits with an error is noted, by the
// command's Name, for the run's last line; the run goes on as it would
// have.
int RunPostOfficeProgram(Runtime& rt, const ToolCommand& command);

// Runs IMPORT's `command` as RunPostOfficeProgram does, reading its exit
// status as the protocol has it (protocol/import_status.h): a warning held
// back by the reminder pace is no failure, and one delivered with the pace
// not kept is delivered, the pace noted for the run's last line.
int RunImport(Runtime& rt, const ToolCommand& command);

// Whether IMPORT's status says the message was delivered.
bool ImportDelivered(int status);

// Runs CHKSTAT's `command`, whose output the line redirects into `listing`,
// as RunPostOfficeProgram does, and tells whether this run made the
// listing: the command ran, and a file of that name stands there now that
// is not the one that stood there before (told by its identity: the file,
// its size and when it was written). A listing that the interpreter did not
// write is an earlier run's and must not be read again. When it was not
// made, that is noted for the run's last line under `check`.
bool MakeListing(Runtime& rt, const ToolCommand& command, std::string_view listing,
                 std::string_view check);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_RUN_TOOL_H_
