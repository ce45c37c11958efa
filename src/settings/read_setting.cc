// SPDX-License-Identifier: MIT
#include "settings/read_setting.h"

#include "text/text_ops.h"

namespace korvel {
namespace {

[[noreturn]] void SettingsFileMissing(Runtime& rt, bool probe_answered) {
  rt.console.PrintText(kSettingsFile);
  rt.console.PrintLine(" does not exist. Make sure the file is in the currnet directory");
  rt.console.PrintLine(
      "Run KORVEL.EXE again using /P to see an example of POSTKEEP.INI for KORVEL.EXE");
  rt.console.PrintLine("Aborting KORVEL.EXE");
  // The file deleted is the empty one the probe made or found. When the
  // probe itself failed, the file may hold the administrator's settings,
  // and it is left alone.
  if (probe_answered) rt.Do([&] { rt.files.DeleteFile(kSettingsFile); });
  EndRun(RunStop::kSettings);
}

[[noreturn]] void KeyNotFound(Runtime& rt, std::string_view key) {
  rt.console.PrintText("Value for ");
  rt.console.PrintText(key);
  rt.console.PrintLine(" not found in POSTKEEP");
  rt.console.PrintLine("Run KORVEL.EXE again using /P to view example settings for POSTKEEP.INI");
  rt.console.PrintLine("                  or using /C to view current settings for POSTKEEP.INI");
  EndRun(RunStop::kSettings);
}

}  // namespace

std::string ReadSetting(Runtime& rt, std::string_view key, bool strict) {
  bool secret = false;
  return ReadSetting(rt, key, strict, secret);
}

std::string ReadSetting(Runtime& rt, std::string_view key, bool strict, bool& secret) {
  secret = false;
  bool probe_answered = false;
  if (rt.Test([&] {
        bool present = rt.files.ProbeTextFile(kSettingsFile);
        probe_answered = true;
        return !present;
      })) {
    SettingsFileMissing(rt, probe_answered);
  }
  int channel = 0;
  rt.Do([&] { channel = rt.files.FreeChannel(); });
  rt.Do([&] { rt.files.OpenRead(kSettingsFile, channel); });
  bool found = false;
  std::string value, line, prepared;
  while (!rt.Test([&] { return rt.files.AtEnd(channel); })) {
    rt.Do([&] { rt.files.ReadLine(channel, line); });
    rt.Do([&] { prepared = protocol::PreparedLine(line); });
    if (rt.Test([&] { return protocol::HoldsKey(prepared, key); })) {
      rt.Do([&] { value = protocol::ValueOf(prepared); });
      // Judged on the prepared line, which the value is cut from.
      secret = prepared.find(protocol::kPoPassKey) != std::string::npos;
      found = true;
    }
  }
  if (!found && strict) KeyNotFound(rt, key);
  rt.Do([&] { rt.files.CloseChannel(channel); });
  return value;
}

}  // namespace korvel
