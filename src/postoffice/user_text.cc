// SPDX-License-Identifier: MIT
#include "postoffice/user_text.h"

namespace korvel {
namespace {

void PrintItems(Console& console, TextItems items) {
  std::size_t written = 0;
  for (std::string_view item : items) {
    if (++written < items.size()) {
      console.PrintText(item);
    } else {
      console.PrintLine(item);
    }
  }
}

}  // namespace

bool ProbeUserText(Runtime& rt, std::string_view probed, std::string_view deleted, TextItems first,
                   TextItems second) {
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

}  // namespace korvel
