#ifndef KORVEL_CHECKS_SIZE_CHECK_H_
#define KORVEL_CHECKS_SIZE_CHECK_H_

#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// "/ALL": CHKSTAT's listing of every mailbox into MESSAGE.TMP.
void DoChkstatMessagesAll(Runtime& rt, const Settings& settings);

// Reads MESSAGE.TMP, reports every mailbox over SizeLimitKb in MAILBOX.RPT,
// warns each such user and sends the administrators the report.
// `user_text_missing` is the outcome of the KORVEL.TXT probe.
void MailBoxSizeLimit(Runtime& rt, const Settings& settings, bool admin_only,
                      bool user_text_missing);

}  // namespace korvel

#endif  // KORVEL_CHECKS_SIZE_CHECK_H_
