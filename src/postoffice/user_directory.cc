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

std::string ResolveFullName(Runtime& rt, const std::string& name) {
  int channel = 0;
  rt.Do([&] { channel = rt.files.FreeChannel(); });
  rt.Do([&] { rt.files.OpenRead(kUserDirectory, channel); });
  std::string line;
  while (!rt.Test([&] { return rt.files.AtEnd(channel); })) {
    rt.Do([&] { line = rt.files.ReadLine(channel); });
    if (rt.Test([&] { return FindText(line, "Name:") > 0 && FindText(line, name) > 0; })) {
      std::string full_name = name;
      rt.Do([&] { full_name = TrimRight(TrimLeft(SliceText(line, 6, 50))); });
      rt.Do([&] { rt.files.CloseChannel(channel); });
      return full_name;
    }
  }
  rt.Do([&] { rt.files.CloseChannel(channel); });
  return name;
}

}  // namespace korvel
