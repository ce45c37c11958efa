#include "settings/load_settings.h"

#include "settings/read_setting.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace korvel {
namespace {

void ReadAllKeys(Runtime& rt, Settings& s, bool read_password) {
  const bool strict = s.StrictLookup == 1;
  s.PoName = ReadSetting(rt, "PONAME", strict);
  s.PoPath = ReadSetting(rt, "POPATH", strict);
  if (read_password) {
    s.PoPass = ReadSetting(rt, "POPASS", strict);
  } else {
    // Not used, and not required; read only to be kept off the screen.
    s.PoPassInFile = ReadSetting(rt, "POPASS", false);
  }
  s.AdminNames[0] = ReadSetting(rt, "ADMIN1", strict);
  s.AdminNames[1] = ReadSetting(rt, "ADMIN2", strict);
  s.AdminNames[2] = ReadSetting(rt, "ADMIN3", strict);
  s.AdminNames[3] = ReadSetting(rt, "ADMIN4", strict);
  std::string limit = ReadSetting(rt, "MAILBOXSIZELIMIT", strict);
  rt.Do([&] {
    s.SizeLimitKb = static_cast<std::int32_t>(
        RoundToInteger(ParseNumber(TrimLeft(TrimRight(limit))), IntWidth::k32));
  });
  s.MsgLogDays = ReadSetting(rt, "MSGLOGDAYS", strict);
  s.TrashDays = ReadSetting(rt, "TRASHDAYS", strict);
}

void EchoSettings(Console& console, const Settings& s) {
  console.TracePrint("PONAME = " + MaskPassword(s, s.PoName));
  console.TracePrint("POPATH = " + MaskPassword(s, s.PoPath));
  console.TracePrint(std::string("POPASS = ").append(kMaskedPassword));
  console.TracePrint("MailboxSizeLimit = " + FormatNumber(s.SizeLimitKb));
  console.TracePrint("ADMIN1 = " + MaskPassword(s, s.AdminNames[0]));
  for (int i = 1; i < 4; ++i) {
    if (!s.AdminNames[i].empty()) {
      console.TracePrint("ADMIN" + std::to_string(i + 1) + " = " + MaskPassword(s, s.AdminNames[i]));
    }
  }
}

[[noreturn]] void ShowMissingParameters(Console& console) {
  for (std::string_view line : {
           " ",
           "All parameters are not present in the POSTKEEP.INI file.",
           "This is an example of a POSTKEEP.INI file.",
           "PONAME = <PONAME>",
           "POPATH = <POPATH>",
           "POPASS = <POPASS>",
           "MAILBOXSIZELIMIT = ##                 (in Kbytes.)",
           "Trashdays        = 10",
           "MsgLogDays       = 10",
           "ADMIN1 = Pat Merriman",
           "ADMIN2 = Lee Castellan",
           "ADMIN3 = Tam Oakhurst",
           "ADMIN4 = ....",
           " ",
           "Only four Admins names supported, if you wish to have anymore then use a",
           "mailing list.  If no Administrators are specified in the POSTKEEP.INI file",
           "then all mail is addressed to the Administrator on the local Post Office.",
       }) {
    console.PrintLine(line);
  }
  EndRun();
}

}  // namespace

void LoadSettings(Runtime& rt, Settings& settings, bool password_on_command_line) {
  settings.StrictLookup = 1;
  ReadAllKeys(rt, settings, !password_on_command_line);
  EchoSettings(rt.console, settings);
}

void ValidateSettings(Runtime& rt, const Settings& s) {
  if (s.PoName.empty() || s.PoPath.empty() || s.PoPass.empty() || s.SizeLimitKb == 0) {
    ShowMissingParameters(rt.console);
  }
}

void ShowCurrentSettings(Runtime& rt, Settings& s) {
  ReadAllKeys(rt, s, true);
  Console& console = rt.console;
  console.PrintLine("");
  console.PrintText(Character(254));
  console.PrintLine(" These are the current settings for POSTKEEP.INI");
  console.PrintLine("");
  console.PrintText("     PONAME      = ");
  console.PrintLine(MaskPassword(s, s.PoName));
  console.PrintText("     POPATH      = ");
  console.PrintLine(MaskPassword(s, s.PoPath));
  console.PrintText("     POPASS      = ");
  console.PrintLine(kMaskedPassword);
  console.PrintLine("");
  console.PrintLine("     [KORVEL.EXE]");
  for (int i = 0; i < 4; ++i) {
    console.PrintText("     ADMIN" + std::to_string(i + 1) + " = ");
    console.PrintLine(MaskPassword(s, s.AdminNames[i]));
  }
  console.PrintText("     MAILBOXSIZELIMIT = ");
  console.PrintText(TrimLeft(FormatNumber(s.SizeLimitKb)));
  console.PrintLine(" KBytes");
  console.PrintText("     MSGLOGDAYS       = ");
  console.PrintText(MaskPassword(s, s.MsgLogDays));
  console.PrintLine(" Days");
  console.PrintText("     TRASHDAYS        = ");
  console.PrintText(MaskPassword(s, s.TrashDays));
  console.PrintLine(" Days");
  console.PrintLine("");
  EndRun();
}

}  // namespace korvel
