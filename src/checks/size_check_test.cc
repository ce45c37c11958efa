// SPDX-License-Identifier: MIT
#include "checks/size_check.h"

#include <gtest/gtest.h>

#include <optional>

#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// A row of CHKSTAT's mailbox listing: the name in columns 1 to 20, the total
// size in bytes right-aligned in columns 62 to 71.
std::string Row(std::string name, std::int64_t bytes) {
  // Cuts a long name to 20 columns as the listing does, or pads a short one: "Oakhurst, Tamsin
  // Bartholomew" becomes "Oakhurst, Tamsin Bar".
  name.resize(20, ' ');
  std::string size = std::to_string(bytes);
  // 20 columns of name and 41 dots put the size field at column 62. The size may have at most ten
  // digits, because the padding is an unsigned subtraction that would wrap for an eleventh.
  return name + std::string(41, '.') + std::string(10 - size.size(), ' ') + size + "  x";
}

// The words "Mailbox Name" are what make a line a header for the check, so no test row may hold
// them.
const std::string kHeader =
    "Mailbox Name              Messages  Not Shared     Shared     Total   Flags";
// The report carries this line above every header it copies. It does not come from the listing:
// Listing() leaves it out.
const std::string kTitle = "                       Not  Shared         Shared            Total";

// The dashes take the place of the line below the header, which the check passes over, so the
// first of `rows` is the first to be read as a mailbox. No Subtotal line is added: a test that
// wants a complete listing passes one as a row.
std::string Listing(std::initializer_list<std::string> rows) {
  std::string out =
      "CHKSTAT v5.0 listing\r\n\r\n" + kHeader + "\r\n" + std::string(71, '-') + "\r\n";
  for (const std::string& row : rows) out += row + "\r\n";
  return out;
}

// Each test starts from a limit of 1000 x 1000 = 1000000 bytes and one administrator.
struct SizeCheck : ::testing::Test {
  SizeCheck() {
    settings.SizeLimitKb = 1000;
    settings.AdminNames[0] = "PAT";
  }
  // Plants the listing and says that CHKSTAT ran, without running it, so the commands recorded
  // afterwards are the IMPORT ones alone.
  void Run(const std::string& listing, bool admin_only = false, bool text_missing = false) {
    run.fake.files.Put("MESSAGE.TMP", listing);
    MailBoxSizeLimit(run.rt, settings, true, admin_only, text_missing);
  }
  // Gives each command from its '@' on, in the order run, which leaves the post office arguments
  // out of the comparison. A command without '@' would make substr throw, so tests that run
  // CHKSTAT look at the commands directly.
  std::vector<std::string> Imports() const {
    std::vector<std::string> files;
    for (const std::string& command : run.fake.processes.commands) {
      files.push_back(command.substr(command.find('@')));
    }
    return files;
  }
  // The limit is written out as 1000; a test with another limit has to replace it in the text.
  std::string ReportHead() const {
    return Lines({std::string(68, '*'),
                  "        MALIBOX.RPT by KORVEL Plenivox Dev.      date: 12-23-2026",
                  "           MAILBOXES over 1000 KBytes on MAIN", std::string(68, '*'), " "});
  }

  TestRun run;
  // Filled before the constructor body runs, which then sets the limit and the administrator on
  // top of it.
  Settings settings = PostOffice();
};

// NAMES.TMP is identified once a check, not before each lookup, and read
// once: a check of many cut names costs as much of it as one of a single
// name.
TEST_F(SizeCheck, IdentifiesTheUserDirectoryOnceACheck) {
  // Returns how often files were identified in one whole check with `cut_rows` cut names, each in
  // a fresh run so that the counts do not add up.
  auto identifications = [&](int cut_rows) {
    TestRun fresh;
    std::string names, listing = Listing({});
    for (int i = 0; i < cut_rows; ++i) {
      // The number at the end differs, but all entries share the first 20 columns with the rows,
      // so every row needs a lookup in the directory.
      names += "Name: Oakhurst, Tamsin Bartholomew " + std::to_string(i) + "\r\n";
      listing += Row("Oakhurst, Tamsin Bartholomew", 2500000) + "\r\n";
    }
    fresh.fake.files.Put("NAMES.TMP", names);
    fresh.fake.files.Put("MESSAGE.TMP", listing + Row("Subtotal", 1) + "\r\n");
    MailBoxSizeLimit(fresh.rt, settings, true, false, false);
    EXPECT_TRUE(fresh.fake.files.Contents("MAILBOX.RPT").find("Oakhurst") != std::string::npos);
    EXPECT_EQ(fresh.fake.files.opens["NAMES.TMP"], 1) << cut_rows;
    return fresh.fake.files.identify_calls;
  };
  // Only the difference matters: other files may be identified too, but 29 more lookups must not
  // add a single call.
  EXPECT_EQ(identifications(30), identifications(1));
}

TEST_F(SizeCheck, MailboxesOverTheLimitAreReportedAndWarned) {
  run.fake.files.Put("NAMES.TMP", "Name: Oakhurst, Tamsin Bartholomew\r\n");
  // The limit itself is not over it: 1000000 bytes pass, 1000001 do not.
  const std::string exact = Row("EXACT", 1000000), over = Row("OVER BY ONE", 1000001),
                    small = Row("SMALL", 999), cut = Row("Oakhurst, Tamsin Bartholomew", 2500000);
  // Subtotal and AFTER both show 9999999 bytes, so either would raise the count if reading went on
  // past the Subtotal line.
  Run(Listing({exact, over, small, cut, Row("Subtotal", 9999999), Row("AFTER", 9999999)}));

  // Rows are copied as listed, so the long name stays cut here, while the warning below has it in
  // full.
  EXPECT_EQ(run.fake.files.Contents("MAILBOX.RPT"),
            ReportHead() + Lines({kTitle, kHeader, "", over, cut}));
  // One warning for each user in listing order, then the administrators' report, which alone keeps
  // IMPORT's output on the screen.
  EXPECT_EQ(Imports(),
            (std::vector<std::string>{"@KV_USER.RPT > NUL", "@KV_USER.RPT > NUL", "@ADMIN.RPT"}));
  // The file is written anew for each user, so it holds the last warning only. 2500000 bytes lose
  // three digits and read 2500 KBytes.
  EXPECT_EQ(
      run.fake.files.Contents("KV_USER.RPT"),
      Lines({"Message: ", "From: Veldrane", "To: Oakhurst, Tamsin Bartholomew", "Priority: URGENT",
             "Subject: Your mailbox size is 2500 KBytes. The limit is 1000 KBytes.",
             "Contents:", "Include: KORVEL.TXT"}));
  EXPECT_EQ(
      run.fake.files.Contents("ADMIN.RPT"),
      Lines({"Message:", "To: PAT", "From: Veldrane",
             "Subject: 2 user(s) are over limit of 1000 KBytes.", "Contents:",
             "    ****************** ADMIN MAILBOX CHECKER REPORTER *****************   ", ".",
             "    This report is created when KORVEL.EXE is executed.  It reports on",
             "    mailboxes which are over the limit that is specified in the",
             "    POSTKEEP.INI file.",
             "    The attached file MAILBOX.RPT lists all Mailboxes over the limit. ", "",
             "    NOTE: These MESSAGE.RPT files are backed up to KV_DDMM.RPT where",
             "          DD is the date and MM is the month. ", " ", "File item: MAILBOX.RPT"}));
  EXPECT_EQ(run.output(), Lines({"", " 2 users found to have an oversized mailbox",
                                 "The user(s) and Administrator(S) have been informed",
                                 "Now sending Admin  File"}));
  EXPECT_EQ(run.fake.files.OpenHandles(), 0);
  EXPECT_TRUE(run.trap.codes.empty());
}

TEST_F(SizeCheck, EveryHeaderStartsATitleBlockAndIsNeverARow) {
  const std::string first = Row("FIRST", 2000000), second = Row("SECOND", 3000000);
  // PASSED OVER is well over the limit but stands directly below a header, where the dashes
  // normally are, so it is never looked at.
  std::string listing = Listing(
      {first, kHeader + std::string(60, ' ') + "99999999", Row("PASSED OVER", 5000000), second});
  Run(listing);
  EXPECT_EQ(run.fake.files.Contents("MAILBOX.RPT"),
            ReportHead() + Lines({kTitle, kHeader, "", first, kTitle,
                                  kHeader + std::string(60, ' ') + "99999999", "", second}));
}

TEST_F(SizeCheck, HeaderAsTheSecondLineBelowAHeaderIsAHeaderNotARow) {
  // The limit is then -1000 bytes, so a header taken for a row would show up as one more warning.
  settings.SizeLimitKb = -1;  // every row counts as oversized
  const std::string row = Row("ONLY", 10);
  // The first "---" is passed over as the line below its header, which makes the second header the
  // first line that could be a row. It has to open a new block instead, with its own "---" passed
  // over in turn.
  Run("top\r\n" + kHeader + "\r\n---\r\n" + kHeader + "\r\n---\r\n" + row + "\r\n");
  // The first header leaves a title block without rows, and the report keeps it.
  EXPECT_EQ(run.fake.files.Contents("MAILBOX.RPT"),
            ReportHead().replace(ReportHead().find("1000"), 4, "-1") +
                Lines({kTitle, kHeader, "", kTitle, kHeader, "", row}));
  EXPECT_EQ(Imports(), (std::vector<std::string>{"@KV_USER.RPT > NUL", "@ADMIN.RPT"}));
}

TEST_F(SizeCheck, ListingThatEndsBelowAHeaderGivesNoRow) {
  // With a negative limit even a row of size 0 would be over, so a row made up at the end of the
  // file could not go unnoticed.
  settings.SizeLimitKb = -1;
  Run("top\r\n" + kHeader + "\r\n");
  EXPECT_EQ(Imports(), std::vector<std::string>{"@ADMIN.RPT"});
  EXPECT_NE(run.output().find("Found no users with oversized mailboxes"), std::string::npos);
}

TEST_F(SizeCheck, FiguresBeyondSixteenAndThirtyTwoBitsAreHeldWhole) {
  settings.SizeLimitKb = 3000000;  // 3 GB: beyond 32 bits in bytes
  // HUGE fills all ten columns and is above 4294967295, the largest unsigned 32-bit value. JUST
  // equals the limit and is not over it. The text put in at index 61 covers columns 62 to 71
  // exactly and must not count as a size.
  Run(Listing({Row("BIG", 3000000001), Row("HUGE", 9999999999), Row("JUST", 3000000000),
               Row("NOT A NUMBER", 0).replace(61, 10, "  1.5E400 ")}));
  EXPECT_EQ(Imports(),
            (std::vector<std::string>{"@KV_USER.RPT > NUL", "@KV_USER.RPT > NUL", "@ADMIN.RPT"}));
  // HUGE is the last mailbox warned: 9999999999 without its last three digits is 9999999.
  EXPECT_NE(run.fake.files.Contents("KV_USER.RPT")
                .find("Subject: Your mailbox size is 9999999 KBytes. The limit is 3000000 KBytes."),
            std::string::npos);
  EXPECT_NE(run.fake.files.Contents("ADMIN.RPT")
                .find("Subject: 2 user(s) are over limit of 3000000 KBytes."),
            std::string::npos);
}

TEST_F(SizeCheck, RowWhoseSizeCannotBeReadIsNotTheRowBefore) {
  // If the size of the row before were kept when "12.5%" cannot be read, UNREADABLE would inherit
  // 2000000 bytes and be warned as well.
  Run(Listing({Row("OVER", 2000000), Row("UNREADABLE", 0).replace(61, 10, "   12.5%  ")}));
  EXPECT_EQ(Imports(), (std::vector<std::string>{"@KV_USER.RPT > NUL", "@ADMIN.RPT"}));
}

TEST_F(SizeCheck, MoreThan32767OversizedMailboxesAreCountedWhole) {
  std::string listing = Listing({});
  // 32770 is three more than a signed 16-bit counter can hold.
  for (int i = 0; i < 32770; ++i) listing += Row("U" + std::to_string(i), 2000000) + "\r\n";
  // Under admin only the warnings are written but not submitted, which spares the run 32770
  // commands.
  Run(listing, true);
  EXPECT_NE(run.output().find(" 32770 users found to have an oversized mailbox"),
            std::string::npos);
  EXPECT_NE(run.fake.files.Contents("ADMIN.RPT").find("Subject: 32770 user(s) are over limit"),
            std::string::npos);
}

// A listing this run did not make, could not read or that holds no header
// tells nothing of the mailboxes: last run's report stays, and the
// administrators are not told that nobody is over the limit.
TEST_F(SizeCheck, NoListingLeavesTheReportAsItWasAndSendsNothing) {
  struct Case {
    const char* what;
    std::optional<std::string> listing;  // as this run's CHKSTAT leaves it
    ErrorCode start = ErrorCode::kNone;
    std::string undone;
  };
  // An old listing with a mailbox far over the limit: if it were read as this run's, a warning and
  // a new report would follow.
  const std::string yesterday = Listing({Row("YESTERDAY", 9000000)});
  // In the first two cases nothing replaces yesterday's listing, and it still must not pass for
  // today's. The last two do have a file, and share one message because the missing header is what
  // decides.
  const Case cases[] = {
      {"CHKSTAT could not be run", std::nullopt, ErrorCode::kIllegalFunctionCall,
       "mailbox size check: CHKSTAT could not be run"},
      {"CHKSTAT wrote nothing", std::nullopt, ErrorCode::kNone,
       "mailbox size check: CHKSTAT wrote no listing"},
      {"CHKSTAT's complaint only", "CHKSTAT: wrong password\r\n", ErrorCode::kNone,
       "mailbox size check: MESSAGE.TMP holds no header line"},
      {"empty listing", "", ErrorCode::kNone,
       "mailbox size check: MESSAGE.TMP holds no header line"},
  };
  for (const Case& row : cases) {
    TestRun fresh;
    fresh.fake.files.Put("MESSAGE.TMP", yesterday);
    fresh.fake.files.Put("MAILBOX.RPT", "last run's report");
    // The error with which starting the command fails; kNone lets it run.
    fresh.fake.processes.result = row.start;
    if (row.listing) fresh.fake.processes.outputs["MESSAGE.TMP"] = *row.listing;
    const bool listed = DoChkstatMessagesAll(fresh.rt, settings);
    // Drops what the CHKSTAT step printed, so that only the lines of the size check are compared.
    fresh.fake.console.output.clear();
    MailBoxSizeLimit(fresh.rt, settings, listed, false, false);
    EXPECT_EQ(fresh.output(), Lines({"", "No report was made for MailBox, an error occurred"}))
        << row.what;
    EXPECT_EQ(fresh.fake.files.Contents("MAILBOX.RPT"), "last run's report") << row.what;
    // The one command is CHKSTAT itself, so neither a warning nor a report was submitted.
    EXPECT_EQ(fresh.fake.processes.commands.size(), 1u) << row.what << ": only CHKSTAT ran";
    EXPECT_EQ(fresh.rt.undone.Line(), "Not done as asked: " + row.undone) << row.what;
    EXPECT_EQ(fresh.rt.files.OpenCount(), 0) << row.what;
  }
}

TEST_F(SizeCheck, ListingThatCannotBeOpenedIsNamedAndReportsNothing) {
  // CHKSTAT counts as run here, so the failure to open the file is the only reason for the check
  // to stop.
  run.fake.files.Fail(FileCall::kOpen, "MESSAGE.TMP", ErrorCode::kPermissionDenied);
  MailBoxSizeLimit(run.rt, settings, true, false, false);
  EXPECT_FALSE(run.fake.files.Exists("MAILBOX.RPT"));
  EXPECT_TRUE(Imports().empty());
  EXPECT_EQ(run.rt.undone.Line(),
            "Not done as asked: mailbox size check: MESSAGE.TMP cannot be read");
  EXPECT_EQ(run.rt.files.OpenCount(), 0);
}

TEST_F(SizeCheck, ListingCutShortEndsAsUsualAndIsNamed) {
  // Without a Subtotal line the mailboxes read so far are still warned and reported, and the
  // shortfall is noted besides.
  Run(Listing({Row("OVER", 2000000)}));
  EXPECT_EQ(Imports(), (std::vector<std::string>{"@KV_USER.RPT > NUL", "@ADMIN.RPT"}));
  EXPECT_EQ(run.rt.undone.Line(),
            "Not done as asked: mailbox size check: MESSAGE.TMP ends before its Subtotal line");
  // The same row with a Subtotal line leaves no note, which shows that the missing line alone
  // caused it.
  TestRun whole;
  whole.fake.files.Put("MESSAGE.TMP", Listing({Row("OVER", 2000000), Row("Subtotal", 2000000)}));
  MailBoxSizeLimit(whole.rt, settings, true, false, false);
  EXPECT_TRUE(whole.rt.undone.empty());
}

TEST_F(SizeCheck, MessageFileNotWrittenWholeIsNotSubmitted) {
  // A file left from an earlier run is the danger: submitting it after the failed write would send
  // another user's warning again.
  run.fake.files.Put("KV_USER.RPT", "last run's warning to someone else");
  run.fake.files.Fail(FileCall::kWrite, "KV_USER.RPT", ErrorCode::kDiskFull);
  Run(Listing({Row("OVER", 2000000)}));
  // Losing one warning does not hold back the administrators' report.
  EXPECT_EQ(Imports(), std::vector<std::string>{"@ADMIN.RPT"});
  EXPECT_EQ(run.fake.files.Contents("KV_USER.RPT"), "last run's warning to someone else");
  EXPECT_EQ(run.rt.files.NotWrittenFiles(), std::vector<std::string>{"KV_USER.RPT"});
}

TEST_F(SizeCheck, ReportThatCouldNotBeWrittenIsNotSentAsAnAttachment) {
  run.fake.files.Put("MAILBOX.RPT", "last run's report");
  // The failure comes only at the close, so a report is not good until it has been closed without
  // error.
  run.fake.files.Fail(FileCall::kClose, "MAILBOX.RPT", ErrorCode::kDiskFull);
  Run(Listing({Row("OVER", 2000000)}));
  // The user's warning does not depend on the report and still goes out. ADMIN.RPT is held back,
  // since its attachment would be last run's.
  EXPECT_EQ(Imports(), std::vector<std::string>{"@KV_USER.RPT > NUL"});
  EXPECT_EQ(run.fake.files.Contents("MAILBOX.RPT"), "last run's report");
}

TEST_F(SizeCheck, LinesBeforeTheFirstHeaderAreNeverRows) {
  Run(Row("EARLY", 9000000) + "\r\n" + Listing({Row("LATE", 9000000)}));
  // One warning and one report: EARLY, though over the limit, adds nothing.
  EXPECT_EQ(Imports().size(), 2u);
  EXPECT_NE(run.fake.files.Contents("KV_USER.RPT").find("To: LATE"), std::string::npos);
}

TEST_F(SizeCheck, AdminOnlyWritesTheWarningsButSubmitsOnlyTheReport) {
  Run(Listing({Row("ONE", 2000000), Row("TWO", 3000000)}), true);
  EXPECT_EQ(Imports(), std::vector<std::string>{"@ADMIN.RPT"});
  // The file holds the second warning although neither was submitted.
  EXPECT_NE(run.fake.files.Contents("KV_USER.RPT").find("To: TWO"), std::string::npos);
  EXPECT_NE(run.output().find("The Administrator has been informed"), std::string::npos);
}

TEST_F(SizeCheck, NoMailboxOverTheLimitStillReportsToTheAdministrators) {
  // The user text is missing here as well, which changes nothing as long as nobody is warned.
  Run(Listing({Row("SMALL", 10), Row("Subtotal", 10)}), false, true);
  EXPECT_EQ(run.output(),
            Lines({"", "Found no users with oversized mailboxes", "Now sending Admin  File"}));
  EXPECT_NE(run.fake.files.Contents("ADMIN.RPT")
                .find("Subject: 0 user(s) are over limit of 1000 KBytes.\r\n"),
            std::string::npos);
  EXPECT_EQ(Imports(), std::vector<std::string>{"@ADMIN.RPT"});
}

TEST_F(SizeCheck, NegativeLimitCountsEveryRowSeparatorsIncluded) {
  settings.SizeLimitKb = -5;
  // The blank line between the rows counts as a mailbox over -5000 bytes, so three warnings and
  // the report make four imports.
  Run(Listing({Row("ONE", 1), "", Row("TWO", 2)}));
  EXPECT_EQ(Imports().size(), 4u);
  EXPECT_NE(run.output().find(" 3 users found"), std::string::npos);
}

TEST_F(SizeCheck, MissingUserTextEndsTheWarningWithTheNoMessageLines) {
  // The last argument reports KORVEL.TXT as missing, so these lines close the warning in its
  // place.
  Run(Listing({Row("ONE", 2000000)}), false, true);
  EXPECT_NE(
      run.fake.files.Contents("KV_USER.RPT")
          .find(std::string(42, ' ') + "\r\nNo message was prepared by the Administrator.\r\n"),
      std::string::npos);
}

TEST_F(SizeCheck, DebugModeTracesEachStep) {
  run.rt.console.debug_mode = true;
  DoChkstatMessagesAll(run.rt, settings);
  // The trace shows asterisks for the password, while the command run, compared below, holds the
  // real one.
  EXPECT_EQ(run.output(),
            Lines({" ", std::string(76, '='), "Sub:  DoChkstatMessagesAll (look at all mailboxes)",
                   " ", "  CHKSTAT MAIN ******** M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP",
                   "End Sub: DoChkstatMessagesAll"}));
  EXPECT_EQ(run.fake.processes.commands,
            std::vector<std::string>{"CHKSTAT MAIN SECRET M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP"});

  // The second half compares the trace of the size check alone.
  run.fake.console.output.clear();
  Run(Listing({}));
  EXPECT_EQ(run.output(),
            Lines({" ", std::string(76, '='),
                   "Sub: MailBoxSizeLimit (Reads MESSAGE.TMP and check to see what mailboxes ",
                   "     are over ## Bytes, then writes full lines to MAILBOX.RPT.", " ",
                   "            MSGLOG.RPT by KURVEL Plenivox Dev.     date: 12-23-2026", "", "",
                   "Found no users with oversized mailboxes", "Now sending Admin  File", " ",
                   "IMPORT MAIN ******** M:\\CCDATA @ADMIN.RPT", "End Sub: MailBoxSizeLimit"}));
}

// About one long name in ten ends its 20 columns on a blank.
TEST_F(SizeCheck, NameCutWhereItsTwentiethColumnIsABlankGetsItsFullName) {
  struct Case {
    std::string listed, names, to;
  };
  // All three names fill columns 1 to 20 alike, with a blank in the last. The first is cut and
  // gets its full name. The second is complete at 19 letters. The third must not become
  // "Jonasson", which has an "s" where the listing has a blank.
  const Case cases[] = {
      {"Oakhurst, Tam Jonas Smith", "Name: Oakhurst, Tam Jonas Smith\r\n",
       "To: Oakhurst, Tam Jonas Smith"},
      {"Oakhurst, Tam Jonas", "Name: Oakhurst, Tam Jonas\r\n", "To: Oakhurst, Tam Jonas"},
      {"Oakhurst, Tam Jonas", "Name: Oakhurst, Tam Jonasson\r\n", "To: Oakhurst, Tam Jonas"},
  };
  for (const Case& c : cases) {
    TestRun fresh;
    fresh.fake.files.Put("NAMES.TMP", c.names);
    fresh.fake.files.Put("MESSAGE.TMP", Listing({Row(c.listed, 2000000), Row("Subtotal", 1)}));
    MailBoxSizeLimit(fresh.rt, settings, true, false, false);
    // The line end belongs to the search: without it a longer name that begins the same way would
    // pass too.
    EXPECT_NE(fresh.fake.files.Contents("KV_USER.RPT").find(c.to + "\r\n"), std::string::npos)
        << c.listed;
  }
}

TEST(KiloByteFigure, DropsTheLastThreeDigits) {
  struct Row {
    std::int32_t bytes;
    std::string figure;
  };
  // A text of one or two characters stays whole, and a minus sign counts as a character: "-5" is
  // kept, "-1234" loses three and leaves "-1". With exactly three, as in 999, nothing is left.
  const Row rows[] = {{1234999, "1234"}, {1000001, "1000"}, {999, ""},    {12, "12"},
                      {1, "1"},          {-5, "-5"},        {-1234, "-1"}};
  for (const Row& row : rows) {
    TestRun run;
    EXPECT_EQ(KiloByteFigure(run.rt, row.bytes), row.figure) << row.bytes;
  }
}

}  // namespace
}  // namespace korvel
