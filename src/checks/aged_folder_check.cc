// SPDX-License-Identifier: MIT
#include "checks/aged_folder_check.h"

#include "checks/user_texts.h"
#include "platform/dos_names.h"
#include "postoffice/import_message.h"
#include "postoffice/run_tool.h"
#include "postoffice/tool_command.h"
#include "postoffice/user_directory.h"
#include "protocol/checks.h"
#include "protocol/files.h"
#include "text/integers.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace korvel {

const AgedCheckVariant kMessageLogCheck{
    // The check and its command.
    .kind = CheckKind::kMessageLog,
    .check_name = "Message Log check",
    .days = &Settings::MsgLogDays,
    .masked_days = &Settings::MaskedValues::MsgLogDays,
    .display_shows_redirection = false,
    // Its listing.
    .progress_line = "Now processing Msglog.tmp.......",
    .no_report_line = "No report was made, an error occurred",
    .empty_listing_tested = true,
    // The users' warning.
    .probe_user_text = ProbeMsgLogText,
    .include_name = kMsgLogInclude,
    .report_file = "Msglog.rpt",
    .file_item = "MSGLOG.RPT",
    .user_warning = &kMsgLogUserWarning,
    .console_line_per_user = "Send the message to the user Mailbox....",
    // The administrators' report.
    .admin_sender = "Message Log Checker",
    .admin_subject_end = " days in their Msg Log Folder.",
    .banner_line = "    ******************* ADMIN MSGLOG CHECKER REPORTER *******************  ",
    .folders_line = "    Message Log folders that contain messages older then the limit ",
    .attachment_line = "    The attached file MSGLOG.RPT lists all Message Logs over the limit. ",
    .admin_report = &kMsgLogAdminReport,
    .sending_line = "Sending Msglog report to Administrator(s)",
    .sending_line_after_display = false,
};

const AgedCheckVariant kTrashFolderCheck{
    // The check and its command.
    .kind = CheckKind::kTrash,
    .check_name = "Trash check",
    .days = &Settings::TrashDays,
    .masked_days = &Settings::MaskedValues::TrashDays,
    .display_shows_redirection = true,
    // Its listing.
    .progress_line = "Now processing TrashLog.tmp.......",
    .no_report_line = "No report was made for TrashLog, an error occurred",
    .empty_listing_tested = false,
    // The users' warning.
    .probe_user_text = ProbeTrashText,
    .include_name = kTrashInclude,
    .report_file = "trashlog.rpt",
    .file_item = "TRASHLOG.RPT",
    .user_warning = &kTrashUserWarning,
    .console_line_per_user = "Send the trash message to the user Mailbox....",
    // The administrators' report.
    .admin_sender = "TRASH Checker",
    .admin_subject_end = " days in their Trash Folder.",
    .banner_line = "    ******************* ADMIN TRASH CHECKER REPORTER ********************  ",
    .folders_line = "    TRASH folders that contain messages older then the limit ",
    .attachment_line =
        "    The attached file TRASHLOG.RPT lists all Trash Folders over the limit. ",
    .admin_report = &kTrashAdminReport,
    .sending_line = "Sending Trash folder report to Administrator(s)",
    .sending_line_after_display = true,
};

namespace {

constexpr std::string_view kReportTitle = "MailBox Name                 Messages out of Date";

// Where the count of old messages stands in a row: from the sixth character
// after the first letter of "Bytes" to the last letter of the third "Msgs".
struct ListingColumns {
  std::int16_t start = 0;
  std::int16_t length = 0;
};

ListingColumns FindListingColumns(Runtime& rt, const std::string& header) {
  int m1 = 0, m2 = 0, b = 0, m3 = 0;
  rt.Do([&] { m1 = FindText(header, protocol::kMessagesColumn); });
  rt.Do([&] { m2 = FindText(m1 + 6, header, protocol::kMessagesColumn); });
  rt.Do([&] { b = FindText(m2 + 6, header, protocol::kBytesColumn); });
  rt.Do([&] { m3 = FindText(m2 + 6, header, protocol::kMessagesColumn); });
  ListingColumns columns;
  columns.start = Wrap16(b + 6);
  columns.length = Wrap16(m3 + 4 - columns.start);
  return columns;
}

// The days text as it may be shown or written.
std::string_view ShownDays(const Settings& s, const AgedCheckVariant& v) {
  return Shown(s.*v.days, s.Masked.*v.masked_days);
}

// Writes admin.rpt and then submits it. The count is of users with at least one old message, not
// of messages, and the days go into the subject in their shown form. The literal false passed to
// SubmitMessageFile is where WarnUser passes admin_only, so the run's admin_only has no bearing on
// this report.
void SendAgedAdminReport(Runtime& rt, const Settings& s, const AgedCheckVariant& v,
                         std::int64_t user_count) {
  std::string subject;
  rt.Do([&] {
    subject = Join({"Subject: ", FormatNumber(user_count), " user(s) have messages over ",
                    TrimRight(TrimLeft(ShownDays(s, v))), v.admin_subject_end});
  });
  WriteAdminReport(
      rt, "admin.rpt", s,
      {v.admin_sender,
       subject,
       {v.banner_line, ".",
        "    This report is created when KORVEL.EXE is executed.  It reports on", v.folders_line,
        "    specified in the POSTKEEP.INI file.", v.attachment_line, ""},
       v.file_item});
  if (v.sending_line_after_display) {
    rt.console.TracePrint(" ");
    SubmitMessageFile(rt, s, *v.admin_report, false, {}, v.sending_line);
  } else {
    rt.console.PrintLine("");
    rt.console.PrintLine(v.sending_line);
    SubmitMessageFile(rt, s, *v.admin_report, false);
  }
}

// One row with at least one old message: the warning, its console line and
// submission, and the report row.
void WarnUser(Runtime& rt, const Settings& s, const AgedCheckVariant& v, int report,
              const std::string& user_name, std::int64_t count, bool user_text_missing,
              bool admin_only) {
  const std::string_view days = ShownDays(s, v);
  std::string subject;
  rt.Do([&] {
    subject = protocol::WarningSubject(v.kind, Join({FormatNumber(count), " "}), days);
  });
  WriteUserWarning(
      rt, v.user_warning->file,
      {protocol::WordsOf(v.kind).sender, user_name, subject, v.include_name, user_text_missing});
  rt.console.PrintLine(v.console_line_per_user);
  SubmitMessageFile(rt, s, *v.user_warning, admin_only, user_name);
  rt.Do([&] { rt.files.WriteLine(report, FormatAgedRow(rt, user_name, count)); });
}

}  // namespace

// Builds a row of 39 columns with the name from column 1, cut at 25 characters, and the count set
// flush right. A count of 125 has three digits, so it starts at 40 - 3 = 37 and ends in column 39.
// The digits are laid last: from 15 digits on they would cover the end of a full-length name.
std::string FormatAgedRow(Runtime& rt, std::string_view name, std::int64_t count) {
  std::string row(39, ' ');
  rt.Do([&] { OverlayText(row, 1, 25, name); });
  std::string digits = TrimLeft(FormatNumber(count));
  rt.Do([&] { OverlayText(row, 40 - static_cast<int>(digits.size()), {}, digits); });
  return row;
}

namespace {

// One age check, step by step as it reads its listing. Every step is a
// statement of its own under the error trap, in the order the check has
// always taken them: a failure abandons that step, and the check goes on
// with the next.
class AgedCheck {
 public:
  AgedCheck(Runtime& rt, const Settings& s, const AgedCheckVariant& v, UserDirectory& directory,
            bool admin_only)
      : rt_(rt),
        s_(s),
        v_(v),
        directory_(directory),
        admin_only_(admin_only),
        words_(protocol::WordsOf(v.kind)),
        listing_name_(DosUpper(words_.listing)) {}

  void Run() {
    directory_.Refresh(rt_);
    const bool listed = RunChkstat();
    rt_.record.BeginCheck(v_.kind, {.days = s_.*v_.days, .withheld = s_.Masked.*v_.masked_days},
                          listing_name_);
    rt_.Do([&] { listing_ = rt_.files.FreeChannel(); });
    if (!OpenListing(listed) || !FindHeader()) {
      rt_.console.PrintLine(v_.no_report_line);
      return End();
    }
    BeginReport();
    while (!RowDone()) {
    }
  }

 private:
  // CHKSTAT, asked for the messages older than the days: whether it wrote
  // the listing now.
  bool RunChkstat() {
    const std::string& days = s_.*v_.days;
    ToolCommand command;
    const std::string_view specials = rt_.platform.processes.Specials();
    rt_.Do([&] {
      RequirePlainValue(days, specials);
      const std::string redirection = Join({" > ", words_.listing});
      std::string tail = Join({" ", words_.request, days});
      std::string shown = Join({" ", words_.request, ShownDays(s_, v_)});
      command = MakeToolCommand(s_, specials, protocol::kChkstat, tail + redirection,
                                v_.display_shows_redirection ? shown + redirection : shown);
    });
    rt_.console.TracePrint(command.Display);
    return MakeListing(rt_, command, words_.listing, v_.check_name);
  }

  // A listing that CHKSTAT did not write now is last run's: not read.
  // False when the check ends here: the listing is empty (where that is
  // tested, before the progress line).
  bool OpenListing(bool listed) {
    opened_ = listed && rt_.Do([&] { rt_.files.OpenRead(words_.listing, listing_); });
    if (listed && !opened_) Note(" cannot be read");
    if (v_.empty_listing_tested && rt_.Test([&] { return rt_.files.FileLength(listing_) == 0; })) {
      if (opened_) Note(" is empty");
      return false;
    }
    rt_.console.PrintLine(v_.progress_line);
    return true;
  }

  // Reads up to the header line, which locates the count's columns.
  // False when the check ends here: the listing ends at or before it.
  bool FindHeader() {
    rt_.Do([&] { rt_.files.ReadLine(listing_, line_); });  // the first line is never a header
    bool header_found = false;
    WhileLoop searching(rt_);
    while (searching([&] { return !rt_.files.AtEnd(listing_) && !header_found; })) {
      rt_.Do([&] { rt_.files.ReadLine(listing_, line_); });
      if (rt_.Test([&] { return FindText(line_, protocol::kListingHeader) > 0; })) {
        header_found = true;
      }
    }
    columns_ = FindListingColumns(rt_, line_);
    if (rt_.Test([&] { return rt_.files.AtEnd(listing_); })) {
      if (opened_) Note(header_found ? " ends at its header line" : " holds no header line");
      return false;
    }
    return true;
  }

  // The user text is looked for, the lines up to the first row are read
  // and the report file begun.
  void BeginReport() {
    user_text_missing_ = v_.probe_user_text(rt_, ShownDays(s_, v_));
    for (int i = 0; i < words_.lines_after_header; ++i) {
      rt_.Do([&] { rt_.files.ReadLine(listing_, line_); });
    }
    rt_.Do([&] { report_ = rt_.files.FreeChannel(); });
    rt_.Do([&] { rt_.files.OpenWrite(v_.report_file, report_); });
    rt_.Do([&] { rt_.files.WriteLine(report_, kReportTitle); });
  }

  // The line read last: the "Subtotal" line, which sends the report and
  // ends the check; the listing's end, which ends it without; or a row,
  // taken, and the next line read. True when the check has ended.
  bool RowDone() {
    if (rt_.Test([&] { return FindText(line_, protocol::kListingEnd) > 0; })) {
      rt_.Do([&] { rt_.files.CloseChannel(report_); });
      SendAgedAdminReport(rt_, s_, v_, user_count_);
      End(true);
      return true;
    }
    if (rt_.Test([&] { return rt_.files.AtEnd(listing_); })) {
      Note(" ends before its Subtotal line");
      End();
      return true;
    }
    TakeRow();
    rt_.Do([&] { rt_.files.ReadLine(listing_, line_); });
    return false;
  }

  // A row: its user, resolved, and its count of old messages; a user
  // with at least one is warned and reported.
  void TakeRow() {
    std::string name_columns;
    rt_.Do([&] { name_columns = SliceText(line_, 1, 20); });
    std::string user_name = TrimRight(TrimLeft(name_columns));
    const std::string listed_name = user_name;
    FullName full = directory_.ResolveListed(rt_, name_columns, user_name);
    const bool ambiguous = full.ambiguous;
    user_name = full.name;
    // Counts are held wide, so that the true figure is shown; one that
    // cannot be read at all is this row's 0, never the last row's.
    std::int64_t count = 0;
    rt_.Do([&] {
      count = RoundToInteger(
          ParseNumber(TrimRight(TrimLeft(SliceText(line_, columns_.start, columns_.length)))),
          IntWidth::k64);
    });
    rt_.record.Row(listed_name, count, count >= 1);
    rt_.record.RowFullName(user_name, ambiguous);
    if (count < 1) return;
    ++user_count_;
    if (ambiguous) {
      // Listed for the administrators, warned to nobody.
      ReportAmbiguousName(rt_, user_name);
      rt_.Do([&] { rt_.files.WriteLine(report_, FormatAgedRow(rt_, user_name, count)); });
    } else {
      WarnUser(rt_, s_, v_, report_, user_name, count, user_text_missing_, admin_only_);
    }
  }

  void Note(std::string_view why) {
    rt_.undone.Add(Join({v_.check_name, ": ", listing_name_, why}));
  }

  // Whatever ends the check, its files are closed; `made` when it came to
  // its report.
  void End(bool made = false) {
    rt_.Do([&] { rt_.files.CloseChannel(report_); });
    rt_.Do([&] { rt_.files.CloseChannel(listing_); });
    rt_.record.EndCheck(made, user_count_);
  }

  Runtime& rt_;
  const Settings& s_;
  const AgedCheckVariant& v_;
  UserDirectory& directory_;
  const bool admin_only_;
  const protocol::CheckWords& words_;
  const std::string listing_name_;
  bool opened_ = false;
  int listing_ = 0, report_ = 0;
  std::int64_t user_count_ = 0;
  std::string line_;
  ListingColumns columns_;
  bool user_text_missing_ = false;
};

}  // namespace

void AgedFolderCheck(Runtime& rt, const Settings& s, const AgedCheckVariant& v,
                     UserDirectory& directory, bool admin_only) {
  AgedCheck(rt, s, v, directory, admin_only).Run();
}

void CheckMessageLog(Runtime& rt, const Settings& settings, UserDirectory& directory,
                     bool admin_only) {
  AgedFolderCheck(rt, settings, kMessageLogCheck, directory, admin_only);
}

void CheckTrashFolders(Runtime& rt, const Settings& settings, UserDirectory& directory,
                       bool admin_only) {
  AgedFolderCheck(rt, settings, kTrashFolderCheck, directory, admin_only);
}

// Uses a directory of its own for this one check; callers running several checks can pass a shared
// one to the other overload.
void CheckMessageLog(Runtime& rt, const Settings& settings, bool admin_only) {
  UserDirectory directory;
  CheckMessageLog(rt, settings, directory, admin_only);
}

void CheckTrashFolders(Runtime& rt, const Settings& settings, bool admin_only) {
  UserDirectory directory;
  CheckTrashFolders(rt, settings, directory, admin_only);
}

}  // namespace korvel
