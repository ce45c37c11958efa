// SPDX-License-Identifier: MIT
#ifndef KORVEL_POSTOFFICE_IMPORT_MESSAGE_H_
#define KORVEL_POSTOFFICE_IMPORT_MESSAGE_H_

#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// The message files that IMPORT reads, written afresh (a file of the same
// name is replaced) with CR LF line ends and closed before they are
// submitted. A failing statement is left to the trap; the rest of the file
// is still written.

// A warning to one user:
//   "Message: ", "From: " sender, "To: " user, "Priority: URGENT", the
//   subject line, "Contents:", then the user text lines.
struct UserWarning {
  std::string_view sender;
  std::string_view user_name;
  std::string_view subject_line;  // begins "Subject:"
  std::string_view include_name;  // the user text file IMPORT includes
  bool user_text_missing;
};
void WriteUserWarning(Runtime& rt, std::string_view file_name, const UserWarning& message);

// A report to the administrators:
//   "Message:", the recipient lines, "From: " sender, the subject line,
//   "Contents:", the body, "File item: " and the attached report file.
struct AdminReport {
  std::string_view sender;
  std::string_view subject_line;  // begins "Subject: "
  std::vector<std::string_view> body;
  std::string_view file_item;
};
void WriteAdminReport(Runtime& rt, std::string_view file_name, const Settings& settings,
                      const AdminReport& message);

// "To: Administrator" when ADMIN1 is empty (the post office's own
// administrator; ADMIN2 to ADMIN4 are then not looked at); otherwise
// "To: " and each administrator that is set, ADMIN1 first.
void WriteRecipientLines(Runtime& rt, int channel, const Settings& settings);

// "Include: " and the include name; when the user text is missing, a line
// of 42 blanks and "No message was prepared by the Administrator." instead.
void WriteUserTextLines(Runtime& rt, int channel, std::string_view include_name,
                        bool user_text_missing);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_IMPORT_MESSAGE_H_
