// SPDX-License-Identifier: MIT
#include "checks/size_check.h"

#include "checks/submissions.h"
#include "checks/user_texts.h"
#include "postoffice/import_message.h"
#include "postoffice/run_tool.h"
#include "postoffice/tool_command.h"
#include "postoffice/user_directory.h"
#include "protocol/checks.h"
#include "protocol/files.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace korvel {
namespace {

constexpr const protocol::CheckWords& kWords = protocol::WordsOf(CheckKind::kSize);
constexpr std::string_view kListing = kWords.listing;
constexpr std::string_view kReport = "MAILBOX.RPT";
constexpr std::string_view kSender = kWords.sender;
constexpr std::string_view kColumnTitle =
    "                       Not  Shared         Shared            Total";
constexpr std::string_view kCheckName = "mailbox size check";
constexpr std::string_view kNoReportLine = "No report was made for MailBox, an error occurred";

std::string Bare(std::int64_t value) { return TrimRight(TrimLeft(FormatNumber(value))); }

void WriteReportHead(Runtime& rt, int report, const Settings& s) {
  const std::string stars(68, '*');
  rt.Do([&] { rt.files.WriteLine(report, stars); });
  rt.Do([&] {
    rt.files.WriteLine(report, "        MALIBOX.RPT by KORVEL Plenivox Dev.      date: " +
                                   CurrentDateText(rt.platform.clock.Today()));
  });
  rt.Do([&] {
    rt.files.WriteLine(report, Join({"           MAILBOXES over ", TrimLeft(ShownLimit(s)),
                                     " KBytes on ", Shown(s.PoName, s.Masked.PoName)}));
  });
  rt.Do([&] { rt.files.WriteLine(report, stars); });
  rt.Do([&] { rt.files.WriteLine(report, " "); });
}

void SendUserSizeMessage(Runtime& rt, const Settings& s, UserDirectory& directory,
                         std::string_view columns, std::string& user_name, std::int64_t size,
                         bool admin_only, bool user_text_missing) {
  std::string figure = KiloByteFigure(rt, size);
  FullName full = directory.ResolveListed(rt, columns, user_name);
  rt.record.RowFullName(full.name, full.ambiguous);
  if (full.ambiguous) return ReportAmbiguousName(rt, user_name);
  user_name = full.name;
  std::string subject;
  rt.Do([&] {
    subject =
        protocol::WarningSubject(CheckKind::kSize, figure, TrimRight(TrimLeft(ShownLimit(s))));
  });
  WriteUserWarning(rt, kSizeUserWarning.file,
                   {kSender, user_name, subject, kSizeCheckInclude, user_text_missing});
  SubmitMessageFile(rt, s, kSizeUserWarning, admin_only, user_name);
}

void SendAdminSizeReport(Runtime& rt, const Settings& s, std::int64_t oversize_count) {
  rt.console.PrintLine("Now sending Admin  File");
  std::string subject = "Subject: " + Bare(oversize_count) + " user(s) are over limit of " +
                        TrimRight(TrimLeft(ShownLimit(s))) + " KBytes.";
  WriteAdminReport(
      rt, kSizeAdminReport.file, s,
      {kSender,
       subject,
       {"    ****************** ADMIN MAILBOX CHECKER REPORTER *****************   ", ".",
        "    This report is created when KORVEL.EXE is executed.  It reports on",
        "    mailboxes which are over the limit that is specified in the", "    POSTKEEP.INI file.",
        "    The attached file MAILBOX.RPT lists all Mailboxes over the limit. ", "",
        "    NOTE: These MESSAGE.RPT files are backed up to KV_DDMM.RPT where",
        "          DD is the date and MM is the month. ", " "},
       kReport});
  rt.console.TracePrint(" ");
  SubmitMessageFile(rt, s, kSizeAdminReport, false);
}

}  // namespace

std::string KiloByteFigure(Runtime& rt, std::int64_t bytes) {
  // Fewer than three digits leave nothing to drop; the slice then fails and
  // the figure stays the whole count, as it always has.
  std::string figure = Bare(bytes);
  rt.Do([&] { figure = SliceText(figure, 1, static_cast<int>(figure.size()) - 3); });
  return figure;
}

bool DoChkstatMessagesAll(Runtime& rt, const Settings& settings) {
  Console& console = rt.console;
  console.TracePrint(" ");
  console.TracePrint(std::string(76, '='));
  console.TracePrint("Sub:  DoChkstatMessagesAll (look at all mailboxes)");
  console.PrintLine(" ");
  ToolCommand command;
  rt.Do([&] { command = ChkstatAllCommand(settings, rt.platform.processes.Specials()); });
  console.TracePrint(command.Display);
  const bool listed = MakeListing(rt, command, kListing, kCheckName);
  console.TracePrint("End Sub: DoChkstatMessagesAll");
  return listed;
}

void MailBoxSizeLimit(Runtime& rt, const Settings& s, bool listed, bool admin_only,
                      bool user_text_missing) {
  UserDirectory directory;
  MailBoxSizeLimit(rt, s, directory, listed, admin_only, user_text_missing);
}

void MailBoxSizeLimit(Runtime& rt, const Settings& s, UserDirectory& directory, bool listed,
                      bool admin_only, bool user_text_missing) {
  Console& console = rt.console;
  directory.Refresh(rt);
  std::int64_t oversize_count = 0;
  const std::int64_t limit_bytes = std::int64_t{s.SizeLimitKb} * 1000;
  console.TracePrint(" ");
  console.TracePrint(std::string(76, '='));
  console.TracePrint("Sub: MailBoxSizeLimit (Reads MESSAGE.TMP and check to see what mailboxes ");
  console.TracePrint("     are over ## Bytes, then writes full lines to MAILBOX.RPT.");

  rt.record.BeginCheck(CheckKind::kSize,
                       {.kilobytes = s.SizeLimitKb, .withheld = s.Masked.SizeLimitKb}, kListing);
  int listing = 0, report = 0;
  rt.Do([&] { listing = rt.files.FreeChannel(); });
  // A listing that CHKSTAT did not write now is last run's: not read.
  const bool opened = listed && rt.Do([&] { rt.files.OpenRead(kListing, listing); });
  console.TracePrint(" ");
  console.TracePrint("            MSGLOG.RPT by KURVEL Plenivox Dev.     date: " +
                     CurrentDateText(rt.platform.clock.Today()));
  console.TracePrint("");

  // MAILBOX.RPT is begun at the first header: a listing without one is no
  // listing, and last run's report stays as it was.
  bool header_seen = false, subtotal_seen = false;
  std::string line, user_name;
  std::int64_t size = 0;
  auto is_header = [&] { return FindText(line, protocol::kListingHeader) > 0; };
  WhileLoop lines_left(rt);
  while (lines_left([&] { return !rt.files.AtEnd(listing); })) {
    rt.Do([&] { rt.files.ReadLine(listing, line); });
    // A header's second line below it may be a header again; it then gets
    // its own title block.
    for (bool header = rt.Test(is_header); header;) {
      if (!header_seen) {
        rt.Do([&] { report = rt.files.FreeChannel(); });
        rt.Do([&] { rt.files.OpenWrite(kReport, report); });
        WriteReportHead(rt, report, s);
      }
      rt.Do([&] { rt.files.WriteLine(report, kColumnTitle); });
      rt.Do([&] { rt.files.WriteLine(report, line); });
      rt.Do([&] { rt.files.WriteLine(report, ""); });
      header_seen = true;
      rt.Do([&] { rt.files.ReadLine(listing, line); });
      header = rt.Do([&] { rt.files.ReadLine(listing, line); }) && rt.Test(is_header);
    }
    if (!header_seen) continue;
    if (rt.Test([&] { return FindText(line, protocol::kListingEnd) > 0; })) {
      subtotal_seen = true;
      break;
    }
    if (is_header()) continue;  // the listing ended below a header: never a row
    std::string columns;
    rt.Do([&] { columns = SliceText(line, 1, 20); });
    user_name = TrimRight(columns);
    // Sizes are held wide, so that the true figure is compared and shown;
    // one that cannot be read at all is this row's 0, never the last row's.
    size = 0;
    rt.Do([&] {
      size = RoundToInteger(ParseNumber(TrimLeft(SliceText(line, 62, 10))), IntWidth::k64);
    });
    const bool over = rt.Test([&] { return size > limit_bytes; });
    rt.record.Row(user_name, size, over);
    if (!over && rt.record.active()) {
      // The record names every row's user, as a warning would.
      const FullName full = directory.ResolveListed(rt, columns, user_name);
      rt.record.RowFullName(full.name, full.ambiguous);
    }
    if (over) {
      rt.Do([&] { rt.files.WriteLine(report, line); });
      SendUserSizeMessage(rt, s, directory, columns, user_name, size, admin_only,
                          user_text_missing);
      ++oversize_count;
    }
  }
  rt.Do([&] { rt.files.CloseChannel(listing); });
  rt.Do([&] { rt.files.CloseChannel(report); });

  console.PrintLine("");
  if (!header_seen) {
    // Whatever was last reported stays; the administrators are not told
    // that nobody is over the limit when nobody was looked at.
    if (listed) {
      rt.undone.Add(
          Join({kCheckName, ": ", kListing, opened ? " holds no header line" : " cannot be read"}));
    }
    console.PrintLine(kNoReportLine);
    console.TracePrint("End Sub: MailBoxSizeLimit");
    rt.record.EndCheck(false, 0);
    return;
  }
  // The Parts end such a listing as usual; the run's last line says so.
  if (!subtotal_seen)
    rt.undone.Add(Join({kCheckName, ": ", kListing, " ends before its Subtotal line"}));
  if (oversize_count > 0) {
    console.PrintText(FormatNumber(oversize_count));
    console.PrintLine(" users found to have an oversized mailbox");
    console.PrintLine(admin_only ? "The Administrator has been informed"
                                 : "The user(s) and Administrator(S) have been informed");
  } else {
    console.PrintLine("Found no users with oversized mailboxes");
  }
  SendAdminSizeReport(rt, s, oversize_count);
  rt.record.EndCheck(true, oversize_count);
  console.TracePrint("End Sub: MailBoxSizeLimit");
}

}  // namespace korvel
