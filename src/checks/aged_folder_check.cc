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
    .lines_after_header = 3,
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
    .lines_after_header = 2,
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

std::string FormatAgedRow(Runtime& rt, std::string_view name, std::int64_t count) {
  std::string row(39, ' ');
  rt.Do([&] { OverlayText(row, 1, 25, name); });
  std::string digits = TrimLeft(FormatNumber(count));
  rt.Do([&] { OverlayText(row, 40 - static_cast<int>(digits.size()), {}, digits); });
  return row;
}

void AgedFolderCheck(Runtime& rt, const Settings& s, const AgedCheckVariant& v,
                     UserDirectory& directory, bool admin_only) {
  Console& console = rt.console;
  directory.Refresh(rt);
  const std::string& days = s.*v.days;
  ToolCommand command;
  const std::string_view specials = rt.platform.processes.Specials();
  const protocol::CheckWords& words = protocol::WordsOf(v.kind);
  rt.Do([&] {
    RequirePlainValue(days, specials);
    const std::string redirection = Join({" > ", words.listing});
    std::string tail = Join({" ", words.request, days});
    std::string shown = Join({" ", words.request, ShownDays(s, v)});
    command = MakeToolCommand(s, specials, protocol::kChkstat, tail + redirection,
                              v.display_shows_redirection ? shown + redirection : shown);
  });
  console.TracePrint(command.Display);
  const bool listed = MakeListing(rt, command, words.listing, v.check_name);
  const std::string listing_name = DosUpper(words.listing);
  auto note = [&](std::string_view why) {
    rt.undone.Add(Join({v.check_name, ": ", listing_name, why}));
  };

  rt.record.BeginCheck(v.kind, {.days = days, .withheld = s.Masked.*v.masked_days}, listing_name);
  int listing = 0, report = 0;
  std::int64_t user_count = 0;
  // Whatever ends the check, its files are closed; `made` when it came to
  // its report.
  auto end_check = [&](bool made = false) {
    rt.Do([&] { rt.files.CloseChannel(report); });
    rt.Do([&] { rt.files.CloseChannel(listing); });
    rt.record.EndCheck(made, user_count);
  };
  rt.Do([&] { listing = rt.files.FreeChannel(); });
  // A listing that CHKSTAT did not write now is last run's: not read.
  const bool opened = listed && rt.Do([&] { rt.files.OpenRead(words.listing, listing); });
  if (listed && !opened) note(" cannot be read");
  if (v.empty_listing_tested && rt.Test([&] { return rt.files.FileLength(listing) == 0; })) {
    if (opened) note(" is empty");
    console.PrintLine(v.no_report_line);
    return end_check();
  }
  console.PrintLine(v.progress_line);

  std::string line;
  rt.Do([&] { rt.files.ReadLine(listing, line); });  // the first line is never a header
  bool header_found = false;
  WhileLoop searching(rt);
  while (searching([&] { return !rt.files.AtEnd(listing) && !header_found; })) {
    rt.Do([&] { rt.files.ReadLine(listing, line); });
    if (rt.Test([&] { return FindText(line, protocol::kListingHeader) > 0; })) {
      header_found = true;
    }
  }
  const ListingColumns columns = FindListingColumns(rt, line);
  if (rt.Test([&] { return rt.files.AtEnd(listing); })) {
    if (opened) note(header_found ? " ends at its header line" : " holds no header line");
    console.PrintLine(v.no_report_line);
    return end_check();
  }

  const bool user_text_missing = v.probe_user_text(rt, ShownDays(s, v));
  for (int i = 0; i < v.lines_after_header; ++i) {
    rt.Do([&] { rt.files.ReadLine(listing, line); });
  }
  rt.Do([&] { report = rt.files.FreeChannel(); });
  rt.Do([&] { rt.files.OpenWrite(v.report_file, report); });
  rt.Do([&] { rt.files.WriteLine(report, kReportTitle); });

  std::string user_name;
  std::int64_t count = 0;
  for (;;) {
    if (rt.Test([&] { return FindText(line, protocol::kListingEnd) > 0; })) {
      rt.Do([&] { rt.files.CloseChannel(report); });
      SendAgedAdminReport(rt, s, v, user_count);
      return end_check(true);
    }
    if (rt.Test([&] { return rt.files.AtEnd(listing); })) {
      note(" ends before its Subtotal line");
      return end_check();
    }
    std::string name_columns;
    rt.Do([&] { name_columns = SliceText(line, 1, 20); });
    user_name = TrimRight(TrimLeft(name_columns));
    const std::string listed_name = user_name;
    FullName full = directory.ResolveListed(rt, name_columns, user_name);
    const bool ambiguous = full.ambiguous;
    user_name = full.name;
    // Counts are held wide, so that the true figure is shown; one that
    // cannot be read at all is this row's 0, never the last row's.
    count = 0;
    rt.Do([&] {
      count = RoundToInteger(
          ParseNumber(TrimRight(TrimLeft(SliceText(line, columns.start, columns.length)))),
          IntWidth::k64);
    });
    rt.record.Row(listed_name, count, count >= 1);
    rt.record.RowFullName(user_name, ambiguous);
    if (count >= 1) {
      ++user_count;
      if (ambiguous) {
        // Listed for the administrators, warned to nobody.
        ReportAmbiguousName(rt, user_name);
        rt.Do([&] { rt.files.WriteLine(report, FormatAgedRow(rt, user_name, count)); });
      } else {
        WarnUser(rt, s, v, report, user_name, count, user_text_missing, admin_only);
      }
    }
    rt.Do([&] { rt.files.ReadLine(listing, line); });
  }
}

void CheckMessageLog(Runtime& rt, const Settings& settings, UserDirectory& directory,
                     bool admin_only) {
  AgedFolderCheck(rt, settings, kMessageLogCheck, directory, admin_only);
}

void CheckTrashFolders(Runtime& rt, const Settings& settings, UserDirectory& directory,
                       bool admin_only) {
  AgedFolderCheck(rt, settings, kTrashFolderCheck, directory, admin_only);
}

void CheckMessageLog(Runtime& rt, const Settings& settings, bool admin_only) {
  UserDirectory directory;
  CheckMessageLog(rt, settings, directory, admin_only);
}

void CheckTrashFolders(Runtime& rt, const Settings& settings, bool admin_only) {
  UserDirectory directory;
  CheckTrashFolders(rt, settings, directory, admin_only);
}

}  // namespace korvel
