// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_DETAILS_H_
#define KORVEL_TOOLS_COMMON_DETAILS_H_

// What a user warning adds after korvel's text, where the store can tell
// it: for a size warning, where the space went (each folder with its
// messages and size, largest first, and its share of the whole); for a
// Message Log or Trash warning, how many messages are old, their size and
// the date of the oldest. Plain text in UTF-8, aligned in columns,
// readable in any mail client.

#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"
#include "common/figures.h"
#include "common/message_file.h"

namespace korvel::tools {

struct FolderFigures {
  std::string name;  // as the user's mail client shows it, "INBOX" first
  long long messages = 0;
  long long bytes = 0;
};

// The table of a size warning; "" for no folder.
std::string WhereTheSpaceWent(std::vector<FolderFigures> folders);

// The lines of an age warning of `check`: `old` holds the old messages'
// count, bytes and oldest time (Figures' old, old_bytes, oldest).
std::string OldMessagesText(CheckKind check, long long days, const Figures& old);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_DETAILS_H_
