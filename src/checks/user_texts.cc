// SPDX-License-Identifier: MIT
#include "checks/user_texts.h"

#include "postoffice/user_text.h"

namespace korvel {

// Each probe gives ProbeUserText a file name and the pieces of two console lines, and passes its
// answer on: true means the text is missing or empty.
bool ProbeSizeCheckText(Runtime& rt) {
  return ProbeUserText(
      rt, "KORVEL.TXT", "KORVEL.TXT",
      {"KORVEL.TXT", " does not exist. This file contains the message that is sent"},
      {"to a user if their MailBox is over # Bytes."});
}

// The days go into the line as they come, blanks included: " 10" prints as "over  10 messages."
bool ProbeMsgLogText(Runtime& rt, std::string_view msg_log_days) {
  return ProbeUserText(rt, "msglog.txt", "msglog.txt",
                       {"MSGLOG.TXT does not exist. This file contains the message that is sent"},
                       {"to a user if their Message Log is over ", msg_log_days, " messages."});
}

bool ProbeTrashText(Runtime& rt, std::string_view trash_days) {
  return ProbeUserText(
      rt, "Trash.txt", "trash.txt",
      {"Trash.txt does not exist. This file contains the message that is sent"},
      {"to a user if their Trashfolder contains messages over ", trash_days, " days old."});
}

}  // namespace korvel
