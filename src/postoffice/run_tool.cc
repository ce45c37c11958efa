#include "postoffice/run_tool.h"

namespace korvel {

void RunTool(Runtime& rt, std::string_view command_line) {
  // An empty line has nothing to run: it is what a command that could not
  // be built leaves behind.
  if (command_line.empty() || command_line.size() > kMaxCommandLine)
    RaiseError(ErrorCode::kIllegalFunctionCall);
  rt.platform.console.Flush();
  RaiseError(rt.platform.processes.Run(command_line));
}

}  // namespace korvel
