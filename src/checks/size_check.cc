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

// FormatNumber's text can have blanks around the digits. They are trimmed here because
// KiloByteFigure counts characters and the subject puts its own spaces around the number.
std::string Bare(std::int64_t value) { return TrimRight(TrimLeft(FormatNumber(value))); }

// Each line is a step of its own, so one that cannot be written does not keep the others from
// being tried.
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
  // The false stands for admin_only: this report is submitted even in a run that holds back the
  // users' warnings.
  SubmitMessageFile(rt, s, kSizeAdminReport, false);
}

}  // namespace

// Turns bytes into KBytes of 1000 by cutting the last three digits, without rounding: 1234567
// gives "1234" and 1999 gives "1".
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

// For callers that have no user directory to share: this one reads its own and drops it at the
// end.
void MailBoxSizeLimit(Runtime& rt, const Settings& s, bool listed, bool admin_only,
                      bool user_text_missing) {
  UserDirectory directory;
  MailBoxSizeLimit(rt, s, directory, listed, admin_only, user_text_missing);
}

namespace {

// The size check, step by step as it reads its listing. Every step is a
// statement of its own under the error trap, in the order the check has
// always taken them: a failure abandons that step, and the check goes on
// with the next.
class SizeCheck {
 public:
  SizeCheck(Runtime& rt, const Settings& s, UserDirectory& directory, bool listed, bool admin_only,
            bool user_text_missing)
      : rt_(rt),
        s_(s),
        directory_(directory),
        listed_(listed),
        admin_only_(admin_only),
        user_text_missing_(user_text_missing),
        limit_bytes_(std::int64_t{s.SizeLimitKb} * 1000) {}

  void Run() {
    Console& console = rt_.console;
    directory_.Refresh(rt_);
    console.TracePrint(" ");
    console.TracePrint(std::string(76, '='));
    console.TracePrint("Sub: MailBoxSizeLimit (Reads MESSAGE.TMP and check to see what mailboxes ");
    console.TracePrint("     are over ## Bytes, then writes full lines to MAILBOX.RPT.");
    rt_.record.BeginCheck(CheckKind::kSize,
                          {.kilobytes = s_.SizeLimitKb, .withheld = s_.Masked.SizeLimitKb},
                          kListing);
    rt_.Do([&] { listing_ = rt_.files.FreeChannel(); });
    // A listing that CHKSTAT did not write now is last run's: not read.
    opened_ = listed_ && rt_.Do([&] { rt_.files.OpenRead(kListing, listing_); });
    console.TracePrint(" ");
    console.TracePrint("            MSGLOG.RPT by KURVEL Plenivox Dev.     date: " +
                       CurrentDateText(rt_.platform.clock.Today()));
    console.TracePrint("");
    ReadListing();
    rt_.Do([&] { rt_.files.CloseChannel(listing_); });
    rt_.Do([&] { rt_.files.CloseChannel(report_); });
    console.PrintLine("");
    if (header_seen_) {
      Report();
    } else {
      NoReport();
    }
  }

 private:
  // Line by line up to the "Subtotal" line or the listing's end.
  // MAILBOX.RPT is begun at the first header: a listing without one is no
  // listing, and last run's report stays as it was.
  void ReadListing() {
    WhileLoop lines_left(rt_);
    while (lines_left([&] { return !rt_.files.AtEnd(listing_); })) {
      rt_.Do([&] { rt_.files.ReadLine(listing_, line_); });
      TakeHeaders();
      if (!header_seen_) continue;
      if (rt_.Test([&] { return FindText(line_, protocol::kListingEnd) > 0; })) {
        subtotal_seen_ = true;
        return;
      }
      if (IsHeader()) continue;  // the listing ended below a header: never a row
      TakeRow();
    }
  }

  bool IsHeader() const { return FindText(line_, protocol::kListingHeader) > 0; }

  // A header, copied under its column titles, and the line after the one
  // below it read. That line may be a header again; it then gets its own
  // title block.
  void TakeHeaders() {
    for (bool header = rt_.Test([&] { return IsHeader(); }); header;) {
      if (!header_seen_) {
        rt_.Do([&] { report_ = rt_.files.FreeChannel(); });
        rt_.Do([&] { rt_.files.OpenWrite(kReport, report_); });
        WriteReportHead(rt_, report_, s_);
      }
      rt_.Do([&] { rt_.files.WriteLine(report_, kColumnTitle); });
      rt_.Do([&] { rt_.files.WriteLine(report_, line_); });
      rt_.Do([&] { rt_.files.WriteLine(report_, ""); });
      header_seen_ = true;
      rt_.Do([&] { rt_.files.ReadLine(listing_, line_); });
      header = rt_.Do([&] { rt_.files.ReadLine(listing_, line_); }) &&
               rt_.Test([&] { return IsHeader(); });
    }
  }

  // A row: its user and size; a user over the limit is reported and
  // warned.
  void TakeRow() {
    std::string columns;
    rt_.Do([&] { columns = SliceText(line_, 1, 20); });
    std::string user_name = TrimRight(columns);
    // Sizes are held wide, so that the true figure is compared and shown;
    // one that cannot be read at all is this row's 0, never the last row's.
    std::int64_t size = 0;
    rt_.Do([&] {
      size = RoundToInteger(ParseNumber(TrimLeft(SliceText(line_, 62, 10))), IntWidth::k64);
    });
    const bool over = rt_.Test([&] { return size > limit_bytes_; });
    rt_.record.Row(user_name, size, over);
    if (!over && rt_.record.active()) {
      // The record names every row's user, as a warning would.
      const FullName full = directory_.ResolveListed(rt_, columns, user_name);
      rt_.record.RowFullName(full.name, full.ambiguous);
    }
    if (!over) return;
    rt_.Do([&] { rt_.files.WriteLine(report_, line_); });
    SendUserSizeMessage(rt_, s_, directory_, columns, user_name, size, admin_only_,
                        user_text_missing_);
    ++oversize_count_;
  }

  // Whatever was last reported stays; the administrators are not told
  // that nobody is over the limit when nobody was looked at.
  void NoReport() {
    if (listed_) {
      rt_.undone.Add(Join(
          {kCheckName, ": ", kListing, opened_ ? " holds no header line" : " cannot be read"}));
    }
    rt_.console.PrintLine(kNoReportLine);
    rt_.console.TracePrint("End Sub: MailBoxSizeLimit");
    rt_.record.EndCheck(false, 0);
  }

  void Report() {
    Console& console = rt_.console;
    // The Parts end such a listing as usual; the run's last line says so.
    if (!subtotal_seen_) {
      rt_.undone.Add(Join({kCheckName, ": ", kListing, " ends before its Subtotal line"}));
    }
    if (oversize_count_ > 0) {
      console.PrintText(FormatNumber(oversize_count_));
      console.PrintLine(" users found to have an oversized mailbox");
      console.PrintLine(admin_only_ ? "The Administrator has been informed"
                                    : "The user(s) and Administrator(S) have been informed");
    } else {
      console.PrintLine("Found no users with oversized mailboxes");
    }
    SendAdminSizeReport(rt_, s_, oversize_count_);
    rt_.record.EndCheck(true, oversize_count_);
    console.TracePrint("End Sub: MailBoxSizeLimit");
  }

  Runtime& rt_;
  const Settings& s_;
  UserDirectory& directory_;
  const bool listed_, admin_only_, user_text_missing_;
  const std::int64_t limit_bytes_;
  bool opened_ = false, header_seen_ = false, subtotal_seen_ = false;
  int listing_ = 0, report_ = 0;
  std::string line_;
  std::int64_t oversize_count_ = 0;
};

}  // namespace

void MailBoxSizeLimit(Runtime& rt, const Settings& s, UserDirectory& directory, bool listed,
                      bool admin_only, bool user_text_missing) {
  SizeCheck(rt, s, directory, listed, admin_only, user_text_missing).Run();
}

}  // namespace korvel
