// SPDX-License-Identifier: MIT
// Whole check runs: the listings that CHKSTAT and EXPORT would have
// written are in place, and the logging interpreter runs nothing, so every
// report, message file and command line can be compared.
#include <gtest/gtest.h>

#include <ctime>

#include "listings.h"
#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

// Runs all three checks on prepared listings and follows each name from the listing to the
// reports, the warning messages and the IMPORT commands. The listings carry names cut to 20
// characters, and NAMES.TMP holds the full names they are matched against. The first test has
// names that each fit one user; the second has a cut name that fits two, which must be reported
// without a warning being sent. Today gives the local date in the form the mailbox report prints,
// so that the report can be compared whole.
std::string Today() {
  std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

// The settings, with a third administrator when one is given.
std::string Settings(const std::string& admin3) {
  return admin3.empty() ? kSettings : Replaced(kSettings, "ADMIN3 =", "ADMIN3 = " + admin3);
}

// One user is over the limit in each check, and the expected files show what becomes of that user:
// a row in the report, a message of warning and a count in the administrators' message.
TEST(WholeCheckRun, AllThreeChecksReportWarnAndSubmit) {
  ScratchDir dir;
  // The added administrator must get a separate To line in ADMIN.RPT, in capitals like the first.
  dir.Write("POSTKEEP.INI", Settings("Lee Castellan"));
  // Two of the three warning texts are supplied. MSGLOG.TXT is left out, so the message-log check
  // has to report it missing and send a substitute sentence.
  dir.Write("KORVEL.TXT", "Your mailbox is over the limit.\r\n");
  dir.Write("Trash.txt", "Please empty your trash.\r\n");
  // The Address line must be passed over. "Oakhurst, Tamsin Bar" is the front of only one name
  // here, so the warnings can be addressed to the full "Oakhurst, Tamsin Bartholomew".
  dir.Write("NAMES.TMP",
            "Name: Oakhurst, Tamsin Bartholomew\r\nAddress: Dublin\r\n"
            "Name: Merriman, Pat\r\n");
  // The same row serves as input and as expected report line, because the size report copies it
  // unchanged.
  const std::string big = SizeRow("Oakhurst, Tamsin Bar", "2000001");
  // With a limit of 2000 KBytes, 2000000 is still within it and 2000001 is over, so a KByte counts
  // as 1000 and the comparison is strict. The Subtotal row is over the limit too, but the expected
  // count of 1 shows that it is not taken for a user.
  dir.WriteListing("MESSAGE.TMP", "CHKSTAT 5.0\r\n" + kSizeHeader + "\r\n----\r\n" +
                                      SizeRow("Merriman, Pat", "2000000") + "\r\n" + big + "\r\n" +
                                      SizeRow("Subtotal", "4000001") + "\r\n");
  // This listing has an empty line before its header and two dashed lines after it; the trash
  // listing below has no empty line and one dashed line. The rows must be found in both layouts.
  dir.WriteListing("MSGLOG.TMP", "CHKSTAT 5.0\r\n\r\n" + kAgedHeader + "\r\n----\r\n----\r\n" +
                                     AgedRow("Merriman, Pat", "4") + "\r\n" +
                                     AgedRow("Subtotal", "4") + "\r\n(end)\r\n");
  dir.WriteListing("trashLOG.TMP", "CHKSTAT 5.0\r\n" + kAgedHeader + "\r\n----\r\n" +
                                       AgedRow("Oakhurst, Tamsin Bar", "12") + "\r\n" +
                                       AgedRow("Subtotal", "12") + "\r\n(end)\r\n");

  // /M stands before /T, yet the output announces the trash check first. The checks themselves run
  // in a fixed order: mailbox size, message log, trash.
  RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "", {{"COMSPEC", FakeComspec(dir, false)}});
  EXPECT_EQ(run.status, 0);
  // The second line holding a single blank belongs to the size check; a run with /M alone shows
  // just one. The IMPORT lines appear here with the password masked, unlike in the command log.
  EXPECT_EQ(run.out,
            Banner() + "\r\n" +
                Lines({"Will do full check.",
                       "Will do Trash Log Folder Check",
                       "Will do Message Log Folder Check",
                       "",
                       "Processing commands for Veldrane, please wait.......",
                       "",
                       " ",
                       " ",
                       "",
                       " 1 users found to have an oversized mailbox",
                       "The user(s) and Administrator(S) have been informed",
                       "Now sending Admin  File",
                       "Checking all Message folders, with messages older than 10 days",
                       "Now processing Msglog.tmp.......",
                       "MSGLOG.TXT does not exist. This file contains the message that is sent",
                       "to a user if their Message Log is over 10 messages.",
                       "Send the message to the user Mailbox....",
                       "IMPORT MAIN ******** M:\\CCDATA @UMSGLOG.RPT",
                       "",
                       "Sending Msglog report to Administrator(s)",
                       "Checking all Trash folders, with messages older than 7 days",
                       "Now processing TrashLog.tmp.......",
                       "Send the trash message to the user Mailbox....",
                       "IMPORT MAIN ******** M:\\CCDATA @TRSHLOG.RPT",
                       "",
                       "Sending Trash folder report to Administrator(s)"}));

  // The log records commands as the interpreter received them, so this prefix carries the real
  // password.
  const std::string po = "IMPORT MAIN TOPSECRET M:\\CCDATA @";
  // ADMIN.RPT is submitted three times, once for each check, and is written anew in between. Each
  // IMPORT must therefore come before the next check prepares its report, or an earlier report
  // would be lost. The first of these has no > NUL, so whatever IMPORT prints then reaches the
  // screen.
  EXPECT_EQ(CommandLog(dir),
            "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n"
            "EXPORT MAIN TOPSECRET M:\\CCDATA @NAMES.TMP  DIRECTORY/LL/LR > NUL\n"
            "CHKSTAT MAIN TOPSECRET M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP\n" +
                po + "KV_USER.RPT > NUL\n" + po + "ADMIN.RPT\n" +
                "CHKSTAT MAIN TOPSECRET M:\\CCDATA MESSAGES/MSGLOG/DAYS/10 > MSGLOG.TMP\n" + po +
                "UMSGLOG.RPT > NUL\n" + po + "ADMIN.RPT > NUL\n" +
                "CHKSTAT MAIN TOPSECRET M:\\CCDATA MESSAGES/TRASHFOLD/DAYS/7 > trashLOG.TMP\n" +
                po + "TRSHLOG.RPT > NUL\n" + po + "ADMIN.RPT > NUL\n");

  // The row of 2000000 is missing because it does not exceed the limit.
  EXPECT_EQ(dir.Read("MAILBOX.RPT"),
            Lines({std::string(68, '*'),
                   "        MALIBOX.RPT by KORVEL Plenivox Dev.      date: " + Today(),
                   "           MAILBOXES over 2000 KBytes on MAIN", std::string(68, '*'), " ",
                   "                       Not  Shared         Shared            Total",
                   kSizeHeader, "", big}));
  // 2000001 is shown as 2000 KBytes, the part below a thousand dropped, so a user just over the
  // limit reads the same figure twice.
  EXPECT_EQ(
      dir.Read("KV_USER.RPT"),
      Lines({"Message: ", "From: Veldrane", "To: Oakhurst, Tamsin Bartholomew", "Priority: URGENT",
             "Subject: Your mailbox size is 2000 KBytes. The limit is 2000 KBytes.",
             "Contents:", "Include: KORVEL.TXT"}));
  // Without MSGLOG.TXT there is no Include line; a line of 42 blanks and a fixed sentence take its
  // place. The count fills two places, which gives " 4" here and "12" in the trash warning.
  EXPECT_EQ(
      dir.Read("UMSGLOG.RPT"),
      Lines({"Message: ", "From: MessageLog Date Checker", "To: Merriman, Pat", "Priority: URGENT",
             "Subject:  4 msgs in your Message Log Folder older than 10 days.",
             "Contents:", std::string(42, ' '), "No message was prepared by the Administrator."}));
  // The counts are aligned on their last digit, in column 39: 13 characters of name, 25 blanks and
  // one digit.
  EXPECT_EQ(dir.Read("MSGLOG.RPT"), Lines({"MailBox Name                 Messages out of Date",
                                           "Merriman, Pat" + std::string(25, ' ') + "4"}));
  // The report uses the full name found in NAMES.TMP, cut to 25 characters. 25 and 12 blanks leave
  // columns 38 and 39 for the two digits.
  EXPECT_EQ(dir.Read("TRASHLOG.RPT"), Lines({"MailBox Name                 Messages out of Date",
                                             "Oakhurst, Tamsin Barthol"
                                             "o" +
                                                 std::string(12, ' ') + "12"}));
  // The text file was written as Trash.txt but is included under its name in capitals.
  EXPECT_EQ(dir.Read("TRSHLOG.RPT"),
            Lines({"Message: ", "From: Trash Folder Date Checker",
                   "To: Oakhurst, Tamsin Bartholomew", "Priority: URGENT",
                   "Subject: 12  old messages in your Trash Folder, 7 days is the limit.",
                   "Contents:", "Include: TRASH.TXT"}));
  // The trash check comes last, so its message is the one left in ADMIN.RPT; those of the earlier
  // two checks have been overwritten.
  EXPECT_EQ(
      dir.Read("ADMIN.RPT"),
      Lines({"Message:", "To: PAT MERRIMAN", "To: LEE CASTELLAN", "From: TRASH Checker",
             "Subject:  1 user(s) have messages over 7 days in their Trash Folder.", "Contents:",
             "    ******************* ADMIN TRASH CHECKER REPORTER ********************  ", ".",
             "    This report is created when KORVEL.EXE is executed.  It reports on",
             "    TRASH folders that contain messages older then the limit ",
             "    specified in the POSTKEEP.INI file.",
             "    The attached file TRASHLOG.RPT lists all Trash Folders over the limit. ", "",
             "File item: TRASHLOG.RPT"}));
  EXPECT_FALSE(dir.Exists("msglog.txt")) << "the probe's empty file is deleted";
  // On a file system that tells capitals from small letters these are two different files, so both
  // spellings are looked for.
  EXPECT_FALSE(dir.Exists("MSGLOG.TXT"));
}

// The doubtful name appears in all three listings. Guessing would send a warning to the wrong
// person, so no message goes out for it, but the reports and the counts still include it.
TEST(WholeCheckRun, CutNameThatFitsTwoUsersIsListedButWarnedToNobody) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", Settings(""));
  dir.Write("KORVEL.TXT", "Your mailbox is over the limit.\r\n");
  // All three warning texts exist this time, so a missing warning can only come from the doubtful
  // name.
  dir.Write("msglog.txt", "Please tidy your message log.\r\n");
  dir.Write("Trash.txt", "Please empty your trash.\r\n");
  // Both Oakhurst names begin with the 20 characters the listings show, so neither can be
  // preferred.
  dir.Write("NAMES.TMP",
            "Name: Oakhurst, Tamsin Bartholomew\r\nName: Oakhurst, Tamsin Barton\r\n"
            "Name: Merriman, Pat\r\n");
  const std::string cut = "Oakhurst, Tamsin Bar";
  dir.WriteListing("MESSAGE.TMP", "CHKSTAT 5.0\r\n" + kSizeHeader + "\r\n----\r\n" +
                                      SizeRow(cut, "2000001") + "\r\n" +
                                      SizeRow("Subtotal", "2000001") + "\r\n");
  // The clear name follows the doubtful one, which shows that the check goes on to the next row
  // after leaving a user unwarned. Subtotal stands here without a count and must still end the
  // rows.
  dir.WriteListing("MSGLOG.TMP", "CHKSTAT 5.0\r\n\r\n" + kAgedHeader + "\r\n----\r\n----\r\n" +
                                     AgedRow(cut, "4") + "\r\n" + AgedRow("Merriman, Pat", "1") +
                                     "\r\nSubtotal\r\n(end)\r\n");
  dir.WriteListing("trashLOG.TMP", "CHKSTAT 5.0\r\n" + kAgedHeader + "\r\n----\r\n" +
                                       AgedRow(cut, "12") + "\r\nSubtotal\r\n(end)\r\n");

  RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "", {{"COMSPEC", FakeComspec(dir, false)}});
  // The screen shows this line once in each check. The closing line words it differently and,
  // because the text noted is the same each time, gives it once with "(3 times)".
  const std::string not_warned = "Mailbox name " + cut + " fits more than one user: not warned";
  EXPECT_EQ(run.out, Banner() + "\r\n" +
                         Lines({"Will do full check.",
                                "Will do Trash Log Folder Check",
                                "Will do Message Log Folder Check",
                                "",
                                "Processing commands for Veldrane, please wait.......",
                                "",
                                " ",
                                " ",
                                not_warned,
                                "",
                                " 1 users found to have an oversized mailbox",
                                "The user(s) and Administrator(S) have been informed",
                                "Now sending Admin  File",
                                "Checking all Message folders, with messages older than 10 days",
                                "Now processing Msglog.tmp.......",
                                not_warned,
                                "Send the message to the user Mailbox....",
                                "IMPORT MAIN ******** M:\\CCDATA @UMSGLOG.RPT",
                                "",
                                "Sending Msglog report to Administrator(s)",
                                "Checking all Trash folders, with messages older than 7 days",
                                "Now processing TrashLog.tmp.......",
                                not_warned,
                                "",
                                "Sending Trash folder report to Administrator(s)",
                                "Not done as asked: mailbox name " + cut +
                                    " fits more than one user, not warned (3 times)"}));
  const std::string po = "IMPORT MAIN TOPSECRET M:\\CCDATA @";
  // No IMPORT is given for KV_USER.RPT or TRSHLOG.RPT, since nobody was left to warn in those
  // checks. The administrators' report is still submitted in all three.
  EXPECT_EQ(CommandLog(dir),
            "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n"
            "EXPORT MAIN TOPSECRET M:\\CCDATA @NAMES.TMP  DIRECTORY/LL/LR > NUL\n"
            "CHKSTAT MAIN TOPSECRET M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP\n" +
                po + "ADMIN.RPT\n" +
                "CHKSTAT MAIN TOPSECRET M:\\CCDATA MESSAGES/MSGLOG/DAYS/10 > MSGLOG.TMP\n" + po +
                "UMSGLOG.RPT > NUL\n" + po + "ADMIN.RPT > NUL\n" +
                "CHKSTAT MAIN TOPSECRET M:\\CCDATA MESSAGES/TRASHFOLD/DAYS/7 > trashLOG.TMP\n" +
                po + "ADMIN.RPT > NUL\n");
  // Neither message file may even be created when there is no one to address.
  EXPECT_FALSE(dir.Exists("KV_USER.RPT"));
  EXPECT_FALSE(dir.Exists("TRSHLOG.RPT"));
  EXPECT_NE(dir.Read("UMSGLOG.RPT").find("To: Merriman, Pat\r\n"), std::string::npos);
  EXPECT_NE(dir.Read("MAILBOX.RPT").find(SizeRow(cut, "2000001")), std::string::npos);
  // No full name was chosen, so the cut name stands as it is: 20 characters and 18 blanks bring
  // the digit to column 39, as do 13 and 25 for the other user.
  EXPECT_EQ(dir.Read("MSGLOG.RPT"), Lines({"MailBox Name                 Messages out of Date",
                                           cut + std::string(18, ' ') + "4",
                                           "Merriman, Pat" + std::string(25, ' ') + "1"}));
  EXPECT_EQ(dir.Read("TRASHLOG.RPT"), Lines({"MailBox Name                 Messages out of Date",
                                             cut + std::string(17, ' ') + "12"}));
  // The count is of users found over the limit, warned or not.
  EXPECT_NE(dir.Read("ADMIN.RPT").find("Subject:  1 user(s) have messages over 7 days"),
            std::string::npos);
}

}  // namespace
}  // namespace korvel::e2e
