// SPDX-License-Identifier: MIT
#ifndef KORVEL_CHECKS_SIZE_CHECK_H_
#define KORVEL_CHECKS_SIZE_CHECK_H_

#include <cstdint>
#include <string>

#include "postoffice/user_directory.h"
#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// "/ALL", the mailbox size check, in two steps of the run sequence.

// Has CHKSTAT list every mailbox with its size in MESSAGE.TMP. False when
// the command could not be run (a value refused, no interpreter): what
// MESSAGE.TMP holds then is not this run's.
bool DoChkstatMessagesAll(Runtime& rt, const Settings& settings);

// Reads MESSAGE.TMP: after a line holding "Mailbox Name" and the line below
// it, each row up to one holding "Subtotal" gives a mailbox name (columns 1
// to 20) and its size in bytes (columns 62 to 71). Every mailbox over
// SizeLimitKb x 1000 bytes has its row copied into MAILBOX.RPT and its user
// warned (KV_USER.RPT, not submitted under "/ADMIN"). A line holding
// "Mailbox Name" is a header, never a row. Sizes, the limit in bytes and
// the count are held in 64 bits. Then a summary on the console, and
// ADMIN.RPT with MAILBOX.RPT attached goes to the administrators, also when
// no mailbox is over. `listed` says whether CHKSTAT ran: without it, as
// with a listing that cannot be read, the listing counts as an empty one.
// `user_text_missing` says whether KORVEL.TXT was found wanting.
// `directory` is the run's user directory, read once for all its checks;
// without it the check reads its own.
void MailBoxSizeLimit(Runtime& rt, const Settings& settings, UserDirectory& directory, bool listed,
                      bool admin_only, bool user_text_missing);
void MailBoxSizeLimit(Runtime& rt, const Settings& settings, bool listed, bool admin_only,
                      bool user_text_missing);

// The KByte figure of a warning: the byte count divided by 1000 and cut,
// by dropping the last three digits of its text ("1234" from 1234999, ""
// from 999, the whole count from 1 or 2 digits).
std::string KiloByteFigure(Runtime& rt, std::int64_t bytes);

}  // namespace korvel

#endif  // KORVEL_CHECKS_SIZE_CHECK_H_
