// SPDX-License-Identifier: MIT
// The bundled example as the README runs it: no COMSPEC, so the bundled
// interpreter finds the stand-in CHKSTAT, EXPORT and IMPORT on the PATH.
#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

TEST(BundledExample, CheckRunThroughTheStandInPostOffice) {
  ScratchDir dir;
  CopyExample(dir);
  RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "", StandInPath());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Each of these lines is expected twice: the message file is written and submitted once for
  // every user warned, and two users are over the limit in each of the two folder checks.
  const std::string umsglog = "IMPORT DUBLIN-PO1 ******** CCDATA @UMSGLOG.RPT";
  const std::string trshlog = "IMPORT DUBLIN-PO1 ******** CCDATA @TRSHLOG.RPT";
  // The line from IMPORT itself appears once, for the size report to the administrators, because
  // the output of that one command is not sent to NUL.
  EXPECT_EQ(run.out, Banner() + "\r\n" +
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
                                "IMPORT 5.0: message from Veldrane delivered to 2 recipient(s)",
                                "Checking all Message folders, with messages older than 10 days",
                                "Now processing Msglog.tmp.......",
                                "Send the message to the user Mailbox....",
                                umsglog,
                                "Send the message to the user Mailbox....",
                                umsglog,
                                "",
                                "Sending Msglog report to Administrator(s)",
                                "Checking all Trash folders, with messages older than 10 days",
                                "Now processing TrashLog.tmp.......",
                                "Send the trash message to the user Mailbox....",
                                trshlog,
                                "Send the trash message to the user Mailbox....",
                                trshlog,
                                "",
                                "Sending Trash folder report to Administrator(s)"}));
  // Names are cut to 25 characters, so "Bartholomew-Castellan, Leopold" ends after "Le". 25 and 13
  // blanks, or 13 and 25, put the single digit in column 39.
  EXPECT_EQ(dir.Read("MSGLOG.RPT"),
            Lines({"MailBox Name                 Messages out of Date",
                   "Oakhurst, Tam" + std::string(25, ' ') + "1",
                   "Bartholomew-Castellan, Le" + std::string(13, ' ') + "3"}));
  EXPECT_EQ(dir.Read("TRASHLOG.RPT"),
            Lines({"MailBox Name                 Messages out of Date",
                   "Bartholomew-Castellan, Le" + std::string(13, ' ') + "2",
                   "Merriman, Pat" + std::string(25, ' ') + "1"}));

  // Eleven deliveries: the size warning and its report to both
  // administrators, two message-log warnings and the report to both, two
  // trash warnings and the report to both.
  std::string mailbag = dir.Read("CCDATA/MAILBAG.TXT");
  std::size_t deliveries = 0;
  // Stepping one character past each hit keeps the next search from finding the same heading
  // again; the search gives npos after the last one and ends the loop.
  for (std::size_t at = 0; (at = mailbag.find("==== To: ", at)) != std::string::npos; ++at) {
    ++deliveries;
  }
  // By check the sum is 1 + 2 for size, 2 + 2 for the message log and 2 + 2 for trash.
  EXPECT_EQ(deliveries, 11u);
  // The warning's text follows directly after the subject, so the delivered message must hold the
  // words of the included file and not the Include line.
  EXPECT_NE(mailbag.find("==== To: Bartholomew-Castellan, Leopold\r\nFrom: Veldrane\r\n"
                         "Subject: Your mailbox size is 2450 KBytes. The limit is 2000 KBytes.\r\n"
                         "Your mailbox is over the size limit of the post office.\r\n"),
            std::string::npos);
  // The report named in a File item line arrives as an attachment, unlike an included text.
  EXPECT_NE(mailbag.find("[attached: TRASHLOG.RPT]"), std::string::npos);
}

// The value stands directly behind /W, without a blank. Each failure is noted twice in the closing
// line, once for the program's exit status and once for the check that found no usable listing;
// the texts differ, so none is merged into a count.
TEST(BundledExample, WrongPasswordLeavesListingsHoldingOnlyMessages) {
  ScratchDir dir;
  CopyExample(dir);
  RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T", "/WGUESS"}, "", StandInPath());
  // Failed programs do not change the exit status, so a caller learns of them from the output
  // alone.
  EXPECT_EQ(run.status, 0);
  // Nobody is reported as under the limit when nobody was looked at; the
  // last line names each program that failed and each check not made.
  EXPECT_TRUE(run.out.ends_with(Lines(
      {"No report was made for MailBox, an error occurred",
       "Checking all Message folders, with messages older than 10 days",
       "Now processing Msglog.tmp.......", "No report was made, an error occurred",
       "Checking all Trash folders, with messages older than 10 days",
       "Now processing TrashLog.tmp.......", "No report was made for TrashLog, an error occurred",
       "Not done as asked: EXPORT @NAMES.TMP DIRECTORY/LL/LR exited with status 1; "
       "CHKSTAT MESSAGES/ALL exited with status 1; "
       "mailbox size check: MESSAGE.TMP holds no header line; "
       "CHKSTAT MESSAGES/MSGLOG/DAYS/10 exited with status 1; "
       "Message Log check: MSGLOG.TMP holds no header line; "
       "CHKSTAT MESSAGES/TRASHFOLD/DAYS/10 exited with status 1; "
       "Trash check: TRASHLOG.TMP holds no header line"})))
      << run.out;
  // The closing line names the commands without post office name or password, so even a wrong
  // password must not appear.
  EXPECT_EQ(run.out.find("GUESS"), std::string::npos) << "the password was shown";
  // The redirection put the program's complaint into the listing file. The file therefore exists,
  // and the reason given is a missing header line, not a missing listing.
  EXPECT_EQ(dir.Read("MESSAGE.TMP"), "CHKSTAT: invalid post office name or password\r\n");
  // With no user found there was nothing to submit, so no delivery may have been recorded.
  EXPECT_FALSE(dir.Exists("CCDATA/MAILBAG.TXT"));
}

}  // namespace
}  // namespace korvel::e2e
