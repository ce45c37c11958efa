// SPDX-License-Identifier: MIT
#ifndef KORVEL_CHECKS_USER_TEXTS_H_
#define KORVEL_CHECKS_USER_TEXTS_H_

#include <string_view>

#include "protocol/checks.h"
#include "text/runtime.h"

namespace korvel {

// The texts the administrator leaves for the users of each check, probed
// as ProbeUserText probes: true when missing or empty (the check's
// UserTextMissing flag), after the two console lines.

// KORVEL.TXT, for the mailbox size check; probed once per check run.
bool ProbeSizeCheckText(Runtime& rt);
// msglog.txt and Trash.txt, probed inside the age checks; the lines name
// the days as the settings hold them.
bool ProbeMsgLogText(Runtime& rt, std::string_view msg_log_days);
bool ProbeTrashText(Runtime& rt, std::string_view trash_days);

// The include names the warnings give for these files.
constexpr std::string_view kSizeCheckInclude = protocol::WordsOf(CheckKind::kSize).user_text;
constexpr std::string_view kMsgLogInclude = protocol::WordsOf(CheckKind::kMessageLog).user_text;
constexpr std::string_view kTrashInclude = protocol::WordsOf(CheckKind::kTrash).user_text;

}  // namespace korvel

#endif  // KORVEL_CHECKS_USER_TEXTS_H_
