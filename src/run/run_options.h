// SPDX-License-Identifier: MIT
#ifndef KORVEL_RUN_RUN_OPTIONS_H_
#define KORVEL_RUN_RUN_OPTIONS_H_

#include <string>

namespace korvel {

// The switches of the command line, set once by the switch tests at
// start-up and only read afterwards.
struct RunOptions {
  bool DebugMode = false;              // "/D"
  bool DoAll = false;                  // "/ALL": the mailbox size check
  bool AdminOnly = false;              // "/ADMIN": only the administrators get mail
  bool DoTrash = false;                // "/T": the trash-folder check
  bool DoMsgLog = false;               // "/M": the message-log check
  bool ShowCurrent = false;            // "/C"
  bool ShowSample = false;             // "/P"
  bool PasswordOnCommandLine = false;  // "/W"
  // The text after the program's name, in capitals, without blanks at
  // either end.
  std::string CommandTail;
};

}  // namespace korvel

#endif  // KORVEL_RUN_RUN_OPTIONS_H_
