#include "postoffice/user_text.h"

#include <initializer_list>

namespace korvel {
namespace {

using Items = std::initializer_list<std::string_view>;

void PrintItems(Console& console, Items items) {
  std::size_t written = 0;
  for (std::string_view item : items) {
    if (++written < items.size()) {
      console.PrintText(item);
    } else {
      console.PrintLine(item);
    }
  }
}

// `first` and `second` are the two console lines, each as the items it is
// written in.
bool ProbeUserText(Runtime& rt, std::string_view probed, std::string_view deleted, Items first,
                   Items second) {
  bool probe_answered = false;
  if (!rt.Test([&] {
        bool present = rt.files.ProbeTextFile(probed);
        probe_answered = true;
        return !present;
      })) {
    return false;
  }
  PrintItems(rt.console, first);
  PrintItems(rt.console, second);
  // What is deleted is the empty file the probe made or found; after a
  // failed probe the file may hold the administrator's text.
  if (probe_answered) rt.Do([&] { rt.files.DeleteFile(deleted); });
  return true;
}

}  // namespace

bool ProbeSizeCheckText(Runtime& rt) {
  return ProbeUserText(
      rt, "KORVEL.TXT", "KORVEL.TXT",
      {"KORVEL.TXT", " does not exist. This file contains the message that is sent"},
      {"to a user if their MailBox is over # Bytes."});
}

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
