// SPDX-License-Identifier: MIT
#include "checks/aged_folder_check.h"

#include <gtest/gtest.h>

#include "platform/dos_names.h"
#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// CHKSTAT's header: "Msgs" three times, "Bytes" between the second and the
// third. The count of old messages ends under the last letter of the third.
const std::string kHeader = "Mailbox Name        Total Msgs  Old Msgs       Bytes   Old Msgs";

// Builds one listing row as wide as kHeader. The name fills columns 1 to 20, padded or cut, and
// the count ends under the last letter of the third "Msgs". That letter is at index 62, so the two
// digits of 12 go to indexes 61 and 62.
std::string Row(std::string name, int count) {
  std::string row(kHeader.size(), ' ');
  name.resize(20, ' ');
  row.replace(0, 20, name);
  std::string digits = std::to_string(count);
  std::size_t last = kHeader.rfind("Msgs") + 3;
  row.replace(last + 1 - digits.size(), digits.size(), digits);
  // The 17 differs from the counts the tests pass in, so a check that read the wrong column would
  // give wrong subjects and rows.
  row.replace(21, 4, "  17");  // the total count, which is not looked at
  return row;
}

// Puts the header on the third line, then lines_after_header - 1 ruled lines, then the rows. With
// 3 there are two ruled lines and the third line below the header is the first row, which is how
// AgedCheckVariant counts. The closing line keeps the final row from being the listing's last
// line, which the check does not examine as a row.
std::string Listing(int lines_after_header, std::initializer_list<std::string> rows) {
  std::string out = "CHKSTAT v5.0 folder listing\r\n\r\n" + kHeader + "\r\n";
  for (int i = 1; i < lines_after_header; ++i) out += std::string(60, '-') + "\r\n";
  for (const std::string& row : rows) out += row + "\r\n";
  return out + "end of listing\r\n";
}

// Gives each test a fake run with both user texts in place, so a test that needs a missing text
// must overwrite one. The blank administrator names must give no "To: " line, and the blank in "
// 7" shows where the days are used exactly as loaded.
struct AgedCheck : ::testing::Test {
  AgedCheck() {
    settings.AdminNames = {"PAT", "", "LEE", ""};
    settings.MsgLogDays = "10";
    settings.TrashDays = " 7";
    run.fake.files.Put("msglog.txt", "Please tidy your message log.");
    run.fake.files.Put("Trash.txt", "Please empty your trash.");
  }
  // The listing that this run's CHKSTAT writes, through the redirection.
  void Lists(const std::string& name, std::string listing) {
    // The key is in capitals because the variants spell their listing names in mixed case:
    // "trashLOG.TMP" and "trashlog.tmp" both become "TRASHLOG.TMP".
    run.fake.processes.outputs[DosUpper(name)] = std::move(listing);
  }
  // Returns the IMPORT commands in the order they ran, cut to start at the "@", so that tests
  // compare only the message file and the redirection. An IMPORT without an "@" makes substr
  // throw, which fails the test.
  std::vector<std::string> Imports() const {
    std::vector<std::string> files;
    for (const std::string& command : run.fake.processes.commands) {
      if (command.rfind("IMPORT", 0) == 0) files.push_back(command.substr(command.find('@')));
    }
    return files;
  }

  TestRun run;
  Settings settings = PostOffice();
};

// Follows the message log from CHKSTAT to the administrators' report. Three users are listed but
// IDLE USER has a count of 0, so two are warned and the subject to the administrators says 2.
TEST_F(AgedCheck, MessageLogUsersAreWarnedListedAndReported) {
  run.fake.files.Put("NAMES.TMP", "Name: Castellan, Leopold Ambrose Frederick\r\n");
  // Row cuts the third name to its 20 columns, "Castellan, Leopold A". The full name expected in
  // the warning can therefore come only from NAMES.TMP.
  Lists("MSGLOG.TMP", Listing(3, {Row("PAT MERRIMAN", 3), Row("IDLE USER", 0),
                                  Row("Castellan, Leopold Ambrose", 12), Row("Subtotal", 15)}));
  CheckMessageLog(run.rt, settings, false);

  // The command that runs carries the real password, while the display expected next has it masked
  // and leaves out "> NUL".
  EXPECT_EQ(run.fake.processes.commands.front(),
            "CHKSTAT MAIN SECRET M:\\CCDATA MESSAGES/MSGLOG/DAYS/10 > MSGLOG.TMP");
  const std::string display = "IMPORT MAIN ******** M:\\CCDATA @UMSGLOG.RPT";
  // Debug mode is off here, so neither the CHKSTAT command nor the administrators' IMPORT is
  // printed, though both run.
  EXPECT_EQ(run.output(),
            Lines({"Now processing Msglog.tmp.......", "Send the message to the user Mailbox....",
                   display, "Send the message to the user Mailbox....", display, "",
                   "Sending Msglog report to Administrator(s)"}));
  // The report takes the resolved name, cut to 25 characters. For the second row 25 + 12 blanks +
  // 2 digits make the 39 columns of FormatAgedRow.
  EXPECT_EQ(run.fake.files.Contents("Msglog.rpt"),
            Lines({"MailBox Name                 Messages out of Date",
                   "PAT MERRIMAN" + std::string(26, ' ') + "3",
                   "Castellan, Leopold Ambros" + std::string(12, ' ') + "12"}));
  // One warning file serves all users and is written anew for each, so what is left at the end is
  // the last user's message.
  EXPECT_EQ(run.fake.files.Contents("UMSGLOG.RPT"),
            Lines({"Message: ", "From: MessageLog Date Checker",
                   "To: Castellan, Leopold Ambrose Frederick", "Priority: URGENT",
                   "Subject:  12 msgs in your Message Log Folder older than 10 days.",
                   "Contents:", "Include: msglog.TXT"}));
  EXPECT_EQ(
      run.fake.files.Contents("ADMIN.RPT"),
      Lines({"Message:", "To: PAT", "To: LEE", "From: Message Log Checker",
             "Subject:  2 user(s) have messages over 10 days in their Msg Log Folder.", "Contents:",
             "    ******************* ADMIN MSGLOG CHECKER REPORTER *******************  ", ".",
             "    This report is created when KORVEL.EXE is executed.  It reports on",
             "    Message Log folders that contain messages older then the limit ",
             "    specified in the POSTKEEP.INI file.",
             "    The attached file MSGLOG.RPT lists all Message Logs over the limit. ", "",
             "File item: MSGLOG.RPT"}));
  // Both warnings go out before the report, since the number of users in its subject is known only
  // when the listing has been read to "Subtotal".
  EXPECT_EQ(Imports(), (std::vector<std::string>{"@UMSGLOG.RPT > NUL", "@UMSGLOG.RPT > NUL",
                                                 "@ADMIN.RPT > NUL"}));
  // No channel may stay open and no error may have been trapped on the ordinary path.
  EXPECT_EQ(run.rt.files.OpenCount(), 0);
  EXPECT_TRUE(run.trap.codes.empty());
}

// Covers what the trash variant does differently: one ruled line fewer below the header, and the
// "Sending" line after the display of the report's command. Debug mode is on so that the displays
// can be compared as well.
TEST_F(AgedCheck, TrashUsersAreWarnedAndTheReportAnnouncedAfterItsDisplay) {
  run.rt.console.debug_mode = true;
  Lists("trashLOG.TMP", Listing(2, {Row("PAT", 32), Row("Subtotal", 32)}));
  CheckTrashFolders(run.rt, settings, false);
  const std::string user = "IMPORT MAIN ******** M:\\CCDATA @TRSHLOG.RPT";
  EXPECT_EQ(
      run.output(),
      Lines({"CHKSTAT MAIN ******** M:\\CCDATA MESSAGES/TRASHFOLD/DAYS/ 7 > trashLOG.TMP",
             "Now processing TrashLog.tmp.......", "Send the trash message to the user Mailbox....",
             user, " ", "IMPORT MAIN ******** M:\\CCDATA @ADMIN.RPT", "",
             "Sending Trash folder report to Administrator(s)"}));
  // "trashlog.rpt" is the list of users and "TRSHLOG.RPT" the warning to one user. The names
  // differ by one letter and must not be mixed up.
  EXPECT_EQ(run.fake.files.Contents("trashlog.rpt"),
            Lines({"MailBox Name                 Messages out of Date",
                   "PAT" + std::string(34, ' ') + "32"}));
  // The days keep their leading blank here, which gives two spaces before the 7. The
  // administrators' subject below shows the same days after a single space.
  EXPECT_NE(run.fake.files.Contents("TRSHLOG.RPT")
                .find("From: Trash Folder Date Checker\r\nTo: PAT\r\nPriority: URGENT\r\n"
                      "Subject: 32  old messages in your Trash Folder,  7 days is the limit.\r\n"
                      "Contents:\r\nInclude: TRASH.TXT\r\n"),
            std::string::npos);
  EXPECT_NE(run.fake.files.Contents("ADMIN.RPT")
                .find("From: TRASH Checker\r\n"
                      "Subject:  1 user(s) have messages over 7 days in their Trash Folder.\r\n"),
            std::string::npos);
  EXPECT_EQ(Imports(), (std::vector<std::string>{"@TRSHLOG.RPT > NUL", "@ADMIN.RPT > NUL"}));
}

TEST_F(AgedCheck, FirstLineIsNeverTheHeader) {
  std::string listing = kHeader + "\r\n" + Row("NOT A ROW", 5) + "\r\n" + kHeader +
                        "\r\n-----\r\n" + Row("ROW", 4) + "\r\n" + Row("Subtotal", 4) +
                        "\r\nlast\r\n";
  Lists("trashLOG.TMP", listing);
  CheckTrashFolders(run.rt, settings, false);
  EXPECT_EQ(Imports(), (std::vector<std::string>{"@TRSHLOG.RPT > NUL", "@ADMIN.RPT > NUL"}));
  EXPECT_NE(run.fake.files.Contents("TRSHLOG.RPT").find("To: ROW\r\n"), std::string::npos);
}

// A listing with a header and a "Subtotal" but no users is a valid result: the report holds its
// title alone and the administrators are told of 0 users. That differs from an unusable listing,
// which sends nothing.
TEST_F(AgedCheck, SubtotalAsTheFirstRowReportsNoUsers) {
  Lists("MSGLOG.TMP", Listing(3, {Row("Subtotal", 0)}));
  CheckMessageLog(run.rt, settings, false);
  EXPECT_EQ(run.fake.files.Contents("Msglog.rpt"),
            Lines({"MailBox Name                 Messages out of Date"}));
  EXPECT_NE(run.fake.files.Contents("ADMIN.RPT").find("Subject:  0 user(s) have messages over"),
            std::string::npos);
}

// Without "Subtotal" the users met so far are still warned and listed, but the administrators get
// no report, as the listing may be incomplete.
TEST_F(AgedCheck, ListingWithoutSubtotalWarnsUsersButSendsNoReport) {
  std::string listing = "first\r\n" + kHeader + "\r\n--\r\n--\r\n" + Row("FIRST", 1) + "\r\n" +
                        Row("LAST EXAMINED", 2) + "\r\n" + Row("LAST LINE", 9) + "\r\n";
  Lists("MSGLOG.TMP", listing);
  CheckMessageLog(run.rt, settings, false);
  EXPECT_EQ(Imports(), (std::vector<std::string>{"@UMSGLOG.RPT > NUL", "@UMSGLOG.RPT > NUL"}));
  EXPECT_NE(run.fake.files.Contents("UMSGLOG.RPT").find("To: LAST EXAMINED"), std::string::npos);
  EXPECT_FALSE(run.fake.files.Exists("ADMIN.RPT"));
  EXPECT_EQ(
      run.fake.files.Contents("Msglog.rpt"),
      Lines({"MailBox Name                 Messages out of Date",
             "FIRST" + std::string(33, ' ') + "1", "LAST EXAMINED" + std::string(25, ' ') + "2"}));
  EXPECT_EQ(run.rt.files.OpenCount(), 0);
}

// Runs both variants over listings that cannot be used. Each must end with its no-report line,
// having run CHKSTAT and nothing more.
TEST_F(AgedCheck, ListingsThatGiveNoReport) {
  struct Row {
    const char* what;
    const AgedCheckVariant* variant;
    // An empty string means that CHKSTAT wrote an empty file, and nullopt that it wrote none.
    std::optional<std::string> listing;
    std::string output;
  };
  // The message log tests for an empty listing before its progress line, so its first two cases
  // print only the no-report line. The trash variant prints the progress line first in every case.
  // A header with nothing below it counts as no header.
  const Row rows[] = {
      {"empty message log", &kMessageLogCheck, "",
       Lines({"No report was made, an error occurred"})},
      {"missing message log", &kMessageLogCheck, std::nullopt,
       Lines({"No report was made, an error occurred"})},
      {"message log without header", &kMessageLogCheck, "one\r\ntwo\r\n",
       Lines({"Now processing Msglog.tmp.......", "No report was made, an error occurred"})},
      {"header as the last line", &kMessageLogCheck, "first\r\n" + kHeader + "\r\n",
       Lines({"Now processing Msglog.tmp.......", "No report was made, an error occurred"})},
      {"empty trash listing", &kTrashFolderCheck, "",
       Lines({"Now processing TrashLog.tmp.......",
              "No report was made for TrashLog, an error occurred"})},
      {"missing trash listing", &kTrashFolderCheck, std::nullopt,
       Lines({"Now processing TrashLog.tmp.......",
              "No report was made for TrashLog, an error occurred"})},
  };
  for (const Row& row : rows) {
    // A new run for each case keeps files and commands of one from showing up in the next. It also
    // lacks the fixture's user texts, so a msglog.txt found afterwards could only have been made
    // by the check.
    TestRun fresh;
    if (row.listing) {
      fresh.fake.processes
          .outputs[row.variant == &kMessageLogCheck ? "MSGLOG.TMP" : "TRASHLOG.TMP"] = *row.listing;
    }
    UserDirectory directory;
    AgedFolderCheck(fresh.rt, settings, *row.variant, directory, false);
    EXPECT_EQ(fresh.output(), row.output) << row.what;
    EXPECT_EQ(fresh.fake.processes.commands.size(), 1u) << row.what << ": only CHKSTAT ran";
    EXPECT_FALSE(fresh.fake.files.Exists("Msglog.rpt")) << row.what;
    EXPECT_FALSE(fresh.fake.files.Exists("trashlog.rpt")) << row.what;
    EXPECT_FALSE(fresh.fake.files.Exists("msglog.txt")) << row.what << ": no probe";
    EXPECT_EQ(fresh.rt.files.OpenCount(), 0) << row.what;
  }
}

// With admin_only the warnings are still written and announced, but no IMPORT runs for them and no
// command is displayed. Only the administrators' report is submitted.
TEST_F(AgedCheck, AdminOnlyStillWritesAndAnnouncesEachWarning) {
  Lists("MSGLOG.TMP", Listing(3, {Row("ONE", 1), Row("TWO", 2), Row("Subtotal", 3)}));
  CheckMessageLog(run.rt, settings, true);
  EXPECT_EQ(Imports(), std::vector<std::string>{"@ADMIN.RPT > NUL"});
  EXPECT_EQ(run.output(),
            Lines({"Now processing Msglog.tmp.......", "Send the message to the user Mailbox....",
                   "Send the message to the user Mailbox....", "",
                   "Sending Msglog report to Administrator(s)"}));
  EXPECT_NE(run.fake.files.Contents("UMSGLOG.RPT").find("To: TWO"), std::string::npos);
}

// An empty msglog.txt counts as missing and is gone afterwards. The notice comes once, after the
// progress line, and the warning then carries a fixed sentence telling the user that no message
// was prepared.
TEST_F(AgedCheck, MissingUserTextIsReportedAfterTheHeaderAndMarksEveryWarning) {
  run.fake.files.Put("msglog.txt", "");
  Lists("MSGLOG.TMP", Listing(3, {Row("ONE", 1), Row("Subtotal", 1)}));
  CheckMessageLog(run.rt, settings, true);
  EXPECT_TRUE(run.output().starts_with(
      Lines({"Now processing Msglog.tmp.......",
             "MSGLOG.TXT does not exist. This file contains the message that is sent",
             "to a user if their Message Log is over 10 messages."})));
  EXPECT_FALSE(run.fake.files.Exists("msglog.txt"));
  EXPECT_NE(run.fake.files.Contents("UMSGLOG.RPT")
                .find(std::string(42, ' ') + "\r\nNo message was prepared by the Administrator."),
            std::string::npos);
}

// The days become part of the CHKSTAT command line, where a ">" would send output to another file.
// The check must then run no command at all, not even CHKSTAT.
TEST_F(AgedCheck, DaysThatWouldRedirectTheCommandRunNothing) {
  settings.MsgLogDays = "10 > VICTIM.TXT";
  CheckMessageLog(run.rt, settings, false);
  EXPECT_TRUE(run.fake.processes.commands.empty());
}

TEST_F(AgedCheck, EachRowsCountIsItsOwnAndHeldWhole) {
  std::string unreadable = Row("UNREADABLE", 1);
  // Overwrites the last six columns, where the count ends. 1E400 is beyond the range of a double,
  // so the count cannot be read and must become 0, not the 40000 of the row above.
  unreadable.replace(unreadable.size() - 6, 6, "1E400 ");
  // 40000 does not fit in a signed 16-bit integer, so it shows that counts are held wider. The
  // bare "Subtotal" shows that this line needs no count column to be recognized.
  Lists("trashlog.tmp",
        Listing(2, {Row("THREE", 3), Row("FORTY THOUSAND", 40000), unreadable, "Subtotal"}));
  CheckTrashFolders(run.rt, settings, false);
  EXPECT_NE(run.fake.files.Contents("TRSHLOG.RPT")
                .find("Subject: 40000  old messages in your Trash Folder,  7 days is the limit."),
            std::string::npos);
  EXPECT_EQ(run.fake.files.Contents("trashlog.rpt"),
            Lines({"MailBox Name                 Messages out of Date",
                   "THREE" + std::string(33, ' ') + "3",
                   "FORTY THOUSAND" + std::string(20, ' ') + "40000"}));
  EXPECT_NE(run.fake.files.Contents("ADMIN.RPT").find("Subject:  2 user(s) have messages over 7"),
            std::string::npos);
}

// The old Msglog.tmp is complete and would give a warning for YESTERDAY if it were read. As
// CHKSTAT fails, the output must be the same as for a missing listing.
TEST_F(AgedCheck, ListingOfAnEarlierRunIsNotReadWhenChkstatCouldNotRun) {
  run.fake.files.Put("Msglog.tmp", Listing(3, {Row("YESTERDAY", 5), "Subtotal"}));
  run.fake.processes.result = ErrorCode::kIllegalFunctionCall;
  CheckMessageLog(run.rt, settings, false);
  EXPECT_EQ(run.output(), Lines({"No report was made, an error occurred"}));
  EXPECT_FALSE(run.fake.files.Exists("UMSGLOG.RPT"));
  EXPECT_EQ(run.fake.files.OpenHandles(), 0);
}

// Days read from a line that holds POPASS may hold the password; days
// that merely contain its text came from their own line.
TEST_F(AgedCheck, DaysFromThePasswordsLineAreShownAndWrittenMaskedWhole) {
  for (bool from_password_line : {true, false}) {
    TestRun fresh;
    settings.MsgLogDays = "10SECRET";
    settings.Masked.MsgLogDays = from_password_line;
    fresh.rt.console.debug_mode = true;
    // The empty text brings up the notice that quotes the days, which is one of the places where
    // they are shown.
    fresh.fake.files.Put("msglog.txt", "");
    fresh.fake.processes.outputs["MSGLOG.TMP"] = Listing(3, {Row("USER", 5), "Subtotal"});
    CheckMessageLog(fresh.rt, settings, false);
    // Masking affects only what is shown or written: CHKSTAT still gets the real days.
    EXPECT_NE(fresh.fake.processes.commands[0].find("/DAYS/10SECRET > MSGLOG.TMP"),
              std::string::npos);
    // The whole value is masked, not just the part that matches the password, so "10********"
    // would be wrong.
    const std::string shown = from_password_line ? "********" : "10SECRET";
    // The message log's display leaves out the redirection, so the line ends right after the days.
    EXPECT_NE(fresh.output().find("/DAYS/" + shown + "\r\n"), std::string::npos);
    EXPECT_NE(fresh.output().find("Message Log is over " + shown + " messages."),
              std::string::npos);
    EXPECT_NE(fresh.fake.files.Contents("UMSGLOG.RPT").find("older than " + shown + " days."),
              std::string::npos);
    EXPECT_NE(fresh.fake.files.Contents("ADMIN.RPT").find("over " + shown + " days"),
              std::string::npos);
    if (from_password_line) {
      EXPECT_EQ(fresh.output().find("SECRET"), std::string::npos) << fresh.output();
    }
  }
}

TEST(FormatAgedRow, NameLeftCountRightIn39Columns) {
  struct Case {
    std::string name;
    std::int64_t count;
    std::string row;
  };
  // Each expected row is 39 characters. In the last case 3 + 17 + 19 make 39: the largest 64-bit
  // count starts in column 21, inside the name's 25 columns, which a short name leaves free.
  const Case cases[] = {
      {"ABCDEFGHI", 12, "ABCDEFGHI" + std::string(28, ' ') + "12"},
      {"ABCDE", 32, "ABCDE" + std::string(32, ' ') + "32"},
      {"ABCDE", 12345, "ABCDE" + std::string(29, ' ') + "12345"},
      {std::string(30, 'N'), 1, std::string(25, 'N') + std::string(13, ' ') + "1"},
      {"", 7, std::string(38, ' ') + "7"},
      {"BIG", 9223372036854775807, "BIG" + std::string(17, ' ') + "9223372036854775807"},
  };
  for (const Case& c : cases) {
    TestRun run;
    EXPECT_EQ(FormatAgedRow(run.rt, c.name, c.count), c.row) << c.name << " " << c.count;
  }
}

}  // namespace
}  // namespace korvel
