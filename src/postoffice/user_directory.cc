#include "postoffice/user_directory.h"

#include "postoffice/run_tool.h"
#include "postoffice/tool_command.h"
#include "text/text_ops.h"

namespace korvel {

void ExportNames(Runtime& rt, const Settings& settings) {
  rt.console.TracePrint(" ");
  rt.console.TracePrint(std::string(76, '='));
  rt.console.TracePrint("Sub:  ExportNames (Export User Names)");
  rt.console.PrintLine(" ");
  ToolCommand command;
  rt.Do([&] { command = ExportCommand(settings); });
  rt.console.TracePrint(command.Display);
  rt.Do([&] { RunTool(rt, command.Command); });
}

FullName ResolveFullName(Runtime& rt, const std::string& name) {
  int channel = 0;
  rt.Do([&] { channel = rt.files.FreeChannel(); });
  rt.Do([&] { rt.files.OpenRead(kUserDirectory, channel); });
  std::string line, containing, candidate;
  bool contained = false;
  int candidates = 0;
  auto result = [&] { return TrimRight(TrimLeft(SliceText(line, 6, 50))); };
  while (candidates < 2 && !rt.Test([&] { return rt.files.AtEnd(channel); })) {
    // A line that could not be read is not the last one again.
    if (!rt.Do([&] { line = rt.files.ReadLine(channel); })) continue;
    if (!contained && rt.Test([&] {
          return FindText(line, "Name:") > 0 && FindText(line, name) > 0;
        })) {
      contained = true;
      rt.Do([&] { containing = result(); });
    }
    if (rt.Test([&] {
          return FindText(line, "Name:") == 1 &&
                 TrimRight(TrimLeft(SliceText(line, 6))).starts_with(name);
        })) {
      if (++candidates == 1) rt.Do([&] { candidate = result(); });
    }
  }
  rt.Do([&] { rt.files.CloseChannel(channel); });
  if (candidates > 1) return {name, true};
  if (candidates == 1) return {candidate};
  return {contained ? containing : name};
}

void ReportAmbiguousName(Console& console, std::string_view name) {
  console.PrintText("Mailbox name ");
  console.PrintText(name);
  console.PrintLine(" fits more than one user: not warned");
}

}  // namespace korvel
