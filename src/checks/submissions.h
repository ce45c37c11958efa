// SPDX-License-Identifier: MIT
#ifndef KORVEL_CHECKS_SUBMISSIONS_H_
#define KORVEL_CHECKS_SUBMISSIONS_H_

#include "postoffice/submit.h"

namespace korvel {

// How each check hands its messages to IMPORT: a warning for each user,
// one report for the administrators.
constexpr Submission kSizeUserWarning{.file = "KV_USER.RPT",
                                      .redirect_to_nul = true,
                                      .skipped_under_admin_only = true,
                                      .display = DisplayMode::kTraceOnly,
                                      .check = "size"};
// IMPORT's own output stays visible for this report alone; the other submissions here send it to
// NUL. All three reports to the administrators use the name ADMIN.RPT, so each has to be submitted
// before the next one is written.
constexpr Submission kSizeAdminReport{.file = "ADMIN.RPT",
                                      .redirect_to_nul = false,
                                      .skipped_under_admin_only = false,
                                      .display = DisplayMode::kTraceOnly,
                                      .attachment = "MAILBOX.RPT",
                                      .check = "size"};
// Shown once in a normal run and twice in debug mode, because the trace and the unconditional
// display both print the command.
constexpr Submission kMsgLogUserWarning{.file = "UMSGLOG.RPT",
                                        .redirect_to_nul = true,
                                        .skipped_under_admin_only = true,
                                        .display = DisplayMode::kTraceAndAlways,
                                        .check = "msglog"};
// Shown exactly once, in debug mode or not.
constexpr Submission kTrashUserWarning{.file = "TRSHLOG.RPT",
                                       .redirect_to_nul = true,
                                       .skipped_under_admin_only = true,
                                       .display = DisplayMode::kAlways,
                                       .check = "trash"};
// Goes out under "/ADMIN" as well, since only the user warnings are skipped there. The command is
// shown in debug mode only.
constexpr Submission kMsgLogAdminReport{.file = "ADMIN.RPT",
                                        .redirect_to_nul = true,
                                        .skipped_under_admin_only = false,
                                        .display = DisplayMode::kTraceOnly,
                                        .attachment = "MSGLOG.RPT",
                                        .check = "msglog"};
// Differs from the message log report only in its attachment and check name, so the attachment
// must be this check's own for the administrators to get the right list.
constexpr Submission kTrashAdminReport{.file = "ADMIN.RPT",
                                       .redirect_to_nul = true,
                                       .skipped_under_admin_only = false,
                                       .display = DisplayMode::kTraceOnly,
                                       .attachment = "TRASHLOG.RPT",
                                       .check = "trash"};

}  // namespace korvel

#endif  // KORVEL_CHECKS_SUBMISSIONS_H_
