// SPDX-License-Identifier: MIT
#ifndef KORVEL_POSTOFFICE_TOOL_COMMAND_H_
#define KORVEL_POSTOFFICE_TOOL_COMMAND_H_

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace korvel {

// A command line of a post-office program, and the form of it that may be
// shown. Every command starts with the program's name, then the post
// office's name, password and data path, each after one blank; the display
// has " ******** " where the password stands with its two blanks.
struct ToolCommand {
  std::string Command;
  std::string Display;
  // The program and what it was asked, without the post office's values
  // or a redirection ("IMPORT @ADMIN.RPT"): how the run's last line names
  // it.
  std::string Name;
};

// The one builder of post-office commands:
//   Command = program + " " + PoName + " " + PoPass + " " + PoPath + command_tail
//   Display = display_indent + program + " " + PoName + " ******** " + PoPath
//             + display_tail
// with PoName and PoPath as they may be shown (Shown). Raises 5 when a value that
// goes onto the line (the three settings, or one the caller names through
// RequirePlainValue) holds one of `specials`, the characters the system's
// interpreter acts on (ProcessRunner::Specials), or a control character
// (below 32): the interpreter would take the first as a redirection or a
// second command, and a line end as the end of the command, letting a
// setting write or run something else. Raises 5 too for a blank inside one
// of the three settings: the interpreter would split the value there and
// hand the program its password where the path belongs, and the program
// names what it was given in its complaints.
ToolCommand MakeToolCommand(const Settings& settings, std::string_view specials,
                            std::string_view program, std::string_view command_tail,
                            std::string_view display_tail, std::string_view display_indent = "");

// Raises 5 unless `value` is free of `specials` and of control characters.
void RequirePlainValue(std::string_view value, std::string_view specials);

// EXPORT of the user directory into NAMES.TMP; the display shows one blank
// where the command has two before DIRECTORY.
ToolCommand ExportCommand(const Settings& settings, std::string_view specials);
// CHKSTAT's listing of every mailbox into MESSAGE.TMP.
ToolCommand ChkstatAllCommand(const Settings& settings, std::string_view specials);
// IMPORT of a message file; the display never shows " > NUL".
ToolCommand ImportCommand(const Settings& settings, std::string_view specials,
                          std::string_view message_file, bool redirect_to_nul);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_TOOL_COMMAND_H_
