// SPDX-License-Identifier: MIT
#include "settings/load_settings.h"

#include "protocol/checks.h"
#include "protocol/settings_file.h"
#include "settings/read_setting.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace korvel {
namespace {

using protocol::CheckKind;
using protocol::WordsOf;

// Fills Settings from POSTKEEP.INI, shows the values, and ends the run when needed ones are
// missing. Each key has a ReadSetting call of its own, which opens and scans the file anew and,
// for keys other than the password's, sets a flag in Masked when the value came from a line
// holding the password's key. Shown takes that flag along with the value, so the two must stay
// paired. StrictLookup has to be set before the keys are read: LoadSettings sets it, while
// ShowCurrentSettings reads with it as it stands.
void ReadAllKeys(Runtime& rt, Settings& s, bool read_password) {
  const bool strict = s.StrictLookup == 1;
  Settings::MaskedValues& masked = s.Masked;
  s.PoName = ReadSetting(rt, protocol::kPoNameKey, strict, masked.PoName);
  s.PoPath = ReadSetting(rt, protocol::kPoPathKey, strict, masked.PoPath);
  // Skipped when the password came with "/W", so that the file's POPASS cannot replace it. No flag
  // is kept for it, since the code here shows a fixed text in its place.
  if (read_password) s.PoPass = ReadSetting(rt, protocol::kPoPassKey, strict);
  for (int i = 0; i < 4; ++i) {
    s.AdminNames[i] =
        ReadSetting(rt, "ADMIN" + std::to_string(i + 1), strict, masked.AdminNames[i]);
  }
  std::string limit =
      ReadSetting(rt, WordsOf(CheckKind::kSize).limit_key, strict, masked.SizeLimitKb);
  // The conversion runs inside Do, so an error goes to the trap before anything is assigned:
  // 3000000000 does not fit 32 bits and leaves the limit as it was.
  rt.Do([&] {
    s.SizeLimitKb = static_cast<std::int32_t>(
        RoundToInteger(ParseNumber(TrimLeft(TrimRight(limit))), IntWidth::k32));
  });
  s.MsgLogDays =
      ReadSetting(rt, WordsOf(CheckKind::kMessageLog).limit_key, strict, masked.MsgLogDays);
  s.TrashDays = ReadSetting(rt, WordsOf(CheckKind::kTrash).limit_key, strict, masked.TrashDays);
}

void EchoSettings(Console& console, const Settings& s) {
  auto echo = [&](std::string_view key, const std::string& value, bool masked) {
    console.TracePrint(std::string(key).append(" = ").append(Shown(value, masked)));
  };
  echo("PONAME", s.PoName, s.Masked.PoName);
  echo("POPATH", s.PoPath, s.Masked.PoPath);
  console.TracePrint(std::string("POPASS = ").append(kMaskedPassword));
  console.TracePrint("MailboxSizeLimit = " + ShownLimit(s));
  echo("ADMIN1", s.AdminNames[0], s.Masked.AdminNames[0]);
  // ADMIN1 is echoed even when it is empty, the other three only when set.
  for (int i = 1; i < 4; ++i) {
    if (!s.AdminNames[i].empty()) {
      echo("ADMIN" + std::to_string(i + 1), s.AdminNames[i], s.Masked.AdminNames[i]);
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
  // A strict lookup proves that a key was found, not that it has a value. An empty name, path or
  // password is stopped here, and so is a limit that could not be converted and stayed 0.
  if (s.PoName.empty() || s.PoPath.empty() || s.PoPass.empty() || s.SizeLimitKb == 0) {
    ShowMissingParameters(rt.console);
  }
}

void ShowCurrentSettings(Runtime& rt, Settings& s) {
  // Reads the password from the file in any case, so it takes the place of one already in the
  // settings.
  ReadAllKeys(rt, s, true);
  Console& console = rt.console;
  console.PrintLine("");
  console.PrintText(Character(254));
  console.PrintLine(" These are the current settings for POSTKEEP.INI");
  console.PrintLine("");
  console.PrintText("     PONAME      = ");
  console.PrintLine(Shown(s.PoName, s.Masked.PoName));
  console.PrintText("     POPATH      = ");
  console.PrintLine(Shown(s.PoPath, s.Masked.PoPath));
  console.PrintText("     POPASS      = ");
  console.PrintLine(kMaskedPassword);
  console.PrintLine("");
  console.PrintLine("     [KORVEL.EXE]");
  for (int i = 0; i < 4; ++i) {
    console.PrintText("     ADMIN" + std::to_string(i + 1) + " = ");
    console.PrintLine(Shown(s.AdminNames[i], s.Masked.AdminNames[i]));
  }
  console.PrintText("     MAILBOXSIZELIMIT = ");
  console.PrintText(TrimLeft(ShownLimit(s)));
  console.PrintLine(" KBytes");
  console.PrintText("     MSGLOGDAYS       = ");
  console.PrintText(Shown(s.MsgLogDays, s.Masked.MsgLogDays));
  console.PrintLine(" Days");
  console.PrintText("     TRASHDAYS        = ");
  console.PrintText(Shown(s.TrashDays, s.Masked.TrashDays));
  console.PrintLine(" Days");
  console.PrintLine("");
  EndRun();
}

}  // namespace korvel
