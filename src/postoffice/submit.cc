// SPDX-License-Identifier: MIT
#include "postoffice/submit.h"

#include "postoffice/run_tool.h"
#include "postoffice/tool_command.h"

namespace korvel {

void SubmitMessageFile(Runtime& rt, const Settings& settings, const Submission& submission,
                       bool admin_only, std::string_view announcement) {
  if (submission.skipped_under_admin_only && admin_only) return;
  if (!rt.files.WrittenWhole(submission.file) ||
      (!submission.attachment.empty() && !rt.files.WrittenWhole(submission.attachment))) {
    return;
  }
  ToolCommand command;
  rt.Do([&] {
    command = ImportCommand(settings, rt.platform.processes.Specials(), submission.file,
                            submission.redirect_to_nul);
  });
  if (submission.display != DisplayMode::kAlways) rt.console.TracePrint(command.Display);
  if (submission.display != DisplayMode::kTraceOnly) rt.console.PrintLine(command.Display);
  if (!announcement.empty()) {
    rt.console.PrintLine("");
    rt.console.PrintLine(announcement);
  }
  int status = -1;
  rt.Do([&] { status = RunPostOfficeProgram(rt, command); });
  if (status == 0) ++(submission.attachment.empty() ? rt.sent.warnings : rt.sent.reports);
}

}  // namespace korvel
