// SPDX-License-Identifier: MIT
#ifndef KORVEL_PROTOCOL_CHECKS_H_
#define KORVEL_PROTOCOL_CHECKS_H_

// The three checks, and everything each puts on the wire between korvel
// and its post-office programs: written once, for korvel, which composes
// these words, and for the programs, which read them back. A word of this
// table changed here changes at both ends.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::protocol {

// The checks a run can make, in the order it makes them.
enum class CheckKind { kSize, kMessageLog, kTrash };
inline constexpr CheckKind kChecks[] = {CheckKind::kSize, CheckKind::kMessageLog,
                                        CheckKind::kTrash};

struct CheckWords {
  CheckKind kind;
  // CHKSTAT's request, after the common start: "MESSAGES/ALL", or an age
  // check's, which the days follow.
  std::string_view request;
  bool takes_days;
  // The POSTKEEP.INI key of the check's limit (KBytes, days).
  std::string_view limit_key;
  // The file korvel has CHKSTAT's listing written into, as korvel's
  // command line names it.
  std::string_view listing;
  // The user warning: its message file, its sender, the user text it
  // includes.
  std::string_view warning_file;
  std::string_view sender;
  std::string_view user_text;
  // Its subject: lead + figure + middle + limit + end, the figure (KBytes,
  // old messages) and the limit (KBytes, days) in korvel's printed forms.
  std::string_view subject_lead, subject_middle, subject_end;
  // The folder the check is of, as a user reads it ("" for the size
  // check), and the store setting that names it.
  std::string_view folder;
  std::string_view folder_setting;
  // Its short name (the reminder pace's ledger, a dry run's files) and
  // its name in the run's record.
  std::string_view name;
  std::string_view record_name;
  // An age check's listing: the folders its title names, and how many
  // lines korvel reads past its header, the last of them its first row.
  std::string_view listing_folders;
  int lines_after_header;
};

inline constexpr CheckWords kCheckWords[] = {
    {.kind = CheckKind::kSize,
     .request = "MESSAGES/ALL",
     .takes_days = false,
     .limit_key = "MAILBOXSIZELIMIT",
     .listing = "MESSAGE.TMP",
     .warning_file = "KV_USER.RPT",
     .sender = "Veldrane",
     .user_text = "KORVEL.TXT",
     .subject_lead = "Subject: Your mailbox size is ",
     .subject_middle = " KBytes. The limit is ",
     .subject_end = " KBytes.",
     .folder = "",
     .folder_setting = "",
     .name = "size",
     .record_name = "mailbox size",
     .listing_folders = "",
     .lines_after_header = 0},
    {.kind = CheckKind::kMessageLog,
     .request = "MESSAGES/MSGLOG/DAYS/",
     .takes_days = true,
     .limit_key = "MSGLOGDAYS",
     .listing = "MSGLOG.TMP",
     .warning_file = "UMSGLOG.RPT",
     .sender = "MessageLog Date Checker",
     .user_text = "msglog.TXT",
     .subject_lead = "Subject: ",
     .subject_middle = "msgs in your Message Log Folder older than ",
     .subject_end = " days.",
     .folder = "Sent folder",
     .folder_setting = "sent",
     .name = "msglog",
     .record_name = "message log",
     .listing_folders = "Message Log",
     .lines_after_header = 3},
    {.kind = CheckKind::kTrash,
     .request = "MESSAGES/TRASHFOLD/DAYS/",
     .takes_days = true,
     .limit_key = "TRASHDAYS",
     .listing = "trashLOG.TMP",
     .warning_file = "TRSHLOG.RPT",
     .sender = "Trash Folder Date Checker",
     .user_text = "TRASH.TXT",
     .subject_lead = "Subject:",
     .subject_middle = " old messages in your Trash Folder, ",
     .subject_end = " days is the limit.",
     .folder = "Trash folder",
     .folder_setting = "trash",
     .name = "trash",
     .record_name = "trash",
     .listing_folders = "Trash",
     .lines_after_header = 2},
};

constexpr const CheckWords& WordsOf(CheckKind kind) {
  for (const CheckWords& words : kCheckWords) {
    if (words.kind == kind) return words;
  }
  return kCheckWords[0];
}

// The check whose user warning the message file `file` is (names compared
// as DOS compares them); none for another file, a report above all.
std::optional<CheckKind> WarningFileCheck(std::string_view file);

// CHKSTAT's request, the words after the data path in capitals with one
// blank between them: the check and, for an age check, its days (a
// decimal number, blanks around it allowed, held to a million). None for
// what is no request.
struct Request {
  CheckKind kind = CheckKind::kSize;
  long long days = 0;
};
std::optional<Request> ReadRequest(std::string_view words);

// A user warning's subject as korvel composes it, "Subject:" included.
std::string WarningSubject(CheckKind kind, std::string_view figure, std::string_view limit);

// The figure and limit of a user warning's subject, as IMPORT has it
// (after "Subject:"); none where it is not of that check's form.
struct SubjectFigures {
  long long figure = 0, limit = 0;
};
std::optional<SubjectFigures> ReadWarningSubject(CheckKind kind, std::string_view subject);

}  // namespace korvel::protocol

#endif  // KORVEL_PROTOCOL_CHECKS_H_
