// SPDX-License-Identifier: MIT
#ifndef KORVEL_CHECKS_SUBMISSIONS_H_
#define KORVEL_CHECKS_SUBMISSIONS_H_

#include "postoffice/submit.h"
#include "protocol/checks.h"

namespace korvel {

// How each check hands its messages to IMPORT: a warning for each user,
// one report for the administrators.
constexpr Submission kSizeUserWarning{.file = protocol::WordsOf(CheckKind::kSize).warning_file,
                                      .redirect_to_nul = true,
                                      .skipped_under_admin_only = true,
                                      .display = DisplayMode::kTraceOnly,
                                      .check = protocol::WordsOf(CheckKind::kSize).name};
// IMPORT's output is not sent to NUL here, unlike for the other five submissions, so its command
// ends at the file name. The report goes out under "/ADMIN" too, since only the user warnings are
// skipped then.
constexpr Submission kSizeAdminReport{.file = "ADMIN.RPT",
                                      .redirect_to_nul = false,
                                      .skipped_under_admin_only = false,
                                      .display = DisplayMode::kTraceOnly,
                                      .attachment = "MAILBOX.RPT",
                                      .check = protocol::WordsOf(CheckKind::kSize).name};
// kTraceAndAlways shows the command once in a normal run and twice in debug mode: once as the
// trace, once as the line that is always shown.
constexpr Submission kMsgLogUserWarning{
    .file = protocol::WordsOf(CheckKind::kMessageLog).warning_file,
    .redirect_to_nul = true,
    .skipped_under_admin_only = true,
    .display = DisplayMode::kTraceAndAlways,
    .check = protocol::WordsOf(CheckKind::kMessageLog).name};
// kAlways shows the command exactly once, whether debug mode is on or off.
constexpr Submission kTrashUserWarning{.file = protocol::WordsOf(CheckKind::kTrash).warning_file,
                                       .redirect_to_nul = true,
                                       .skipped_under_admin_only = true,
                                       .display = DisplayMode::kAlways,
                                       .check = protocol::WordsOf(CheckKind::kTrash).name};
// The three administrator reports share the name ADMIN.RPT and differ in attachment and check. A
// report must therefore be submitted before the next one's text is written under that name.
constexpr Submission kMsgLogAdminReport{.file = "ADMIN.RPT",
                                        .redirect_to_nul = true,
                                        .skipped_under_admin_only = false,
                                        .display = DisplayMode::kTraceOnly,
                                        .attachment = "MSGLOG.RPT",
                                        .check = protocol::WordsOf(CheckKind::kMessageLog).name};
// With kTraceOnly the command appears in debug mode alone; a normal run of this report shows no
// command line.
constexpr Submission kTrashAdminReport{.file = "ADMIN.RPT",
                                       .redirect_to_nul = true,
                                       .skipped_under_admin_only = false,
                                       .display = DisplayMode::kTraceOnly,
                                       .attachment = "TRASHLOG.RPT",
                                       .check = protocol::WordsOf(CheckKind::kTrash).name};

}  // namespace korvel

#endif  // KORVEL_CHECKS_SUBMISSIONS_H_
