// SPDX-License-Identifier: MIT
#ifndef KORVEL_CHECKS_AGED_FOLDER_CHECK_H_
#define KORVEL_CHECKS_AGED_FOLDER_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/submissions.h"
#include "postoffice/user_directory.h"
#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// Everything in which the message-log check and the trash-folder check
// differ; the procedure, AgedFolderCheck, is one. What each puts on the
// wire (its request, listing, warning file, sender and subject) is the
// protocol's, by `kind` (protocol/checks.h).
struct AgedCheckVariant {
  CheckKind kind;
  std::string_view check_name;  // as the run's last line names the check
  std::string Settings::*days;  // the days text, as loaded
  bool Settings::MaskedValues::*masked_days;
  bool display_shows_redirection;  // of the listing, in the command's display
  std::string_view progress_line;
  std::string_view no_report_line;
  bool empty_listing_tested;  // before the progress line
  bool (*probe_user_text)(Runtime&, std::string_view days);
  std::string_view include_name;
  std::string_view report_file;
  std::string_view file_item;  // the report's name in the "File item: " line
  const Submission* user_warning;
  std::string_view console_line_per_user;
  std::string_view admin_sender;
  std::string_view admin_subject_end;
  std::string_view banner_line, folders_line, attachment_line;
  const Submission* admin_report;
  // "Sending ... to Administrator(s)": printed before the report's display
  // (message log) or between the display and the run (trash).
  std::string_view sending_line;
  bool sending_line_after_display;
};

extern const AgedCheckVariant kMessageLogCheck;
extern const AgedCheckVariant kTrashFolderCheck;

// "/M" and "/T". CHKSTAT lists the messages older than the days in each
// mailbox's folder; every user with at least one is warned (not submitted
// under "/ADMIN") and listed in the report file, and when the listing ends
// with its "Subtotal" line the administrators get the report. A listing
// that is empty, cannot be read or has no header line gives the no-report
// line and nothing else, and so does one that this run's CHKSTAT did not
// write. Such a listing, and one that ends before its "Subtotal" line, is
// noted for the run's last line. Counts of old messages and of users are
// held in 64 bits.
// `directory` is the run's user directory, read once for all its checks;
// without it the check reads its own.
void AgedFolderCheck(Runtime& rt, const Settings& settings, const AgedCheckVariant& variant,
                     UserDirectory& directory, bool admin_only);
void CheckMessageLog(Runtime& rt, const Settings& settings, UserDirectory& directory,
                     bool admin_only);
void CheckTrashFolders(Runtime& rt, const Settings& settings, UserDirectory& directory,
                       bool admin_only);
void CheckMessageLog(Runtime& rt, const Settings& settings, bool admin_only);
void CheckTrashFolders(Runtime& rt, const Settings& settings, bool admin_only);

// The report row: the name in columns 1 to 25 (cut to 25), the count's
// digits ending in column 39; 39 characters in all.
std::string FormatAgedRow(Runtime& rt, std::string_view name, std::int64_t count);

}  // namespace korvel

#endif  // KORVEL_CHECKS_AGED_FOLDER_CHECK_H_
