// SPDX-License-Identifier: MIT
#include "postoffice/run_tool.h"

#include <optional>

#include "protocol/import_status.h"

namespace korvel {

int RunTool(Runtime& rt, std::string_view command_line) {
  // An empty line has nothing to run: it is what a command that could not
  // be built leaves behind.
  if (command_line.empty() || command_line.size() > kMaxCommandLine)
    RaiseError(ErrorCode::kIllegalFunctionCall);
  rt.platform.console.Flush();
  int status = 0;
  rt.said = Said();
  RaiseError(rt.platform.processes.Run(command_line, status, rt.said));
  return status;
}

int RunPostOfficeProgram(Runtime& rt, const ToolCommand& command) {
  const int status = RunTool(rt, command.Command);
  if (status != 0) {
    rt.undone.Add(command.Name + " exited with status " + std::to_string(status), rt.said.lines);
  }
  return status;
}

int RunImport(Runtime& rt, const ToolCommand& command) {
  const int status = RunTool(rt, command.Command);
  switch (status) {
    case protocol::kImportDelivered:
    case protocol::kImportHeldBack:
      break;
    case protocol::kImportPaceNotKept:
      rt.undone.Add("the reminder pace could not be kept", rt.said.lines);
      break;
    default:
      rt.undone.Add(command.Name + " exited with status " + std::to_string(status), rt.said.lines);
  }
  return status;
}

bool ImportDelivered(int status) {
  return status == protocol::kImportDelivered || status == protocol::kImportPaceNotKept;
}

namespace {

// The identity of `name`, or none when it cannot be had. Asking is no
// statement of the run: a missing file is an answer, not a failure.
std::optional<FileIdentity> IdentityOf(Runtime& rt, std::string_view name) {
  try {
    return rt.files.Identify(name);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

bool MakeListing(Runtime& rt, const ToolCommand& command, std::string_view listing,
                 std::string_view check) {
  const std::optional<FileIdentity> before = IdentityOf(rt, listing);
  if (!rt.Do([&] { RunPostOfficeProgram(rt, command); })) {
    rt.undone.Add(std::string(check) + ": CHKSTAT could not be run");
    return false;
  }
  const std::optional<FileIdentity> after = IdentityOf(rt, listing);
  if (!after || after == before) {
    rt.undone.Add(std::string(check) + ": CHKSTAT wrote no listing");
    return false;
  }
  return true;
}

}  // namespace korvel
