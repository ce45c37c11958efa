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
};

// The one builder of post-office commands:
//   Command = program + " " + PoName + " " + PoPass + " " + PoPath + command_tail
//   Display = display_indent + program + " " + PoName + " ******** " + PoPath
//             + display_tail
// Raises 5 when a value that goes onto the line (the three settings, or
// one the caller names through RequirePlainValue) holds "<", ">" or "|",
// "&", "^", "%" or a double quote, or a control character (below 32): a
// command interpreter would take the first as a redirection or a pipe,
// cmd.exe the next as a second command, an escape, a variable or a quote
// that hides the line's own redirection, and a line end as the end of the
// command, letting a setting write or run something else. The display
// shows PoName and PoPath with the password masked (MaskPassword).
ToolCommand MakeToolCommand(const Settings& settings, std::string_view program,
                            std::string_view command_tail, std::string_view display_tail,
                            std::string_view display_indent = "");

// Raises 5 unless `value` is free of the interpreters' "<", ">", "|", "&",
// "^", "%" and double quote, and of control characters.
void RequirePlainValue(std::string_view value);

// EXPORT of the user directory into NAMES.TMP; the display shows one blank
// where the command has two before DIRECTORY.
ToolCommand ExportCommand(const Settings& settings);
// CHKSTAT's listing of every mailbox into MESSAGE.TMP.
ToolCommand ChkstatAllCommand(const Settings& settings);
// IMPORT of a message file; the display never shows " > NUL".
ToolCommand ImportCommand(const Settings& settings, std::string_view message_file,
                          bool redirect_to_nul);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_TOOL_COMMAND_H_
