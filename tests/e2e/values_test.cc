// SPDX-License-Identifier: MIT
// What the program does with what someone else wrote: a settings file
// written on Linux, a password that holds another key's name, a user
// directory holding a line feed, a value that no command interpreter may
// be given, files it may not write (mode 0444; the read-only attribute).
#include <gtest/gtest.h>

#include "listings.h"
#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

TEST(Password, SettingsFileWithLineFeedEndsShowsItNowhere) {
  struct Variant {
    std::string settings;
    bool post_office_runs;  // whether any value that goes onto a command line is sound
  };
  const Variant variants[] = {
      {ReplacedAll(kSettings, "\r\n", "\n"), false},                      // the whole file one line
      {Replaced(kSettings, "M:\\CCDATA\r\n", "M:\\CCDATA\n"), false},     // POPATH joined to POPASS
      {"POPATH = M:\\CCDATA\nPOPASS = Topsecret\r\n" + kSettings, true},  // the real lines after
  };
  for (const Variant& variant : variants) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/C"}, {"/M", "/D"}, {"/M"}, {"/ALL", "/T", "/D"}}) {
      ScratchDir dir;
      dir.Write("POSTKEEP.INI", variant.settings);
      dir.WriteListing("MSGLOG.TMP", MsgLogListing("Merriman, Pat", "3"));
      RunResult run = LoggedRun(dir, args);
      EXPECT_EQ(run.out.find("TOPSECRET"), std::string::npos) << args[0] << "\n" << run.out;
      for (const char* file : kWrittenFiles) {
        EXPECT_EQ(dir.Read(file).find("TOPSECRET"), std::string::npos) << file;
      }
      if (!variant.post_office_runs) {
        // A value holding a line feed goes onto no command line.
        EXPECT_EQ(CommandLog(dir), "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n");
      }
    }
  }
}

TEST(Password, HoldingAnotherKeysNameIsShownAndWrittenMasked) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", kSettings + "POPASS = TopsecretPOPATH\r\n");
  dir.WriteListing("MSGLOG.TMP", MsgLogListing("Merriman, Pat", "3"));
  dir.Write("msglog.txt", "Please tidy your message log.\r\n");
  RunResult run = LoggedRun(dir, {"/M", "/D"});
  EXPECT_EQ(run.out.find("TOPSECRET"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("POPATH = ********\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("IMPORT MAIN ******** ******** @UMSGLOG.RPT\r\n"), std::string::npos);
  for (const char* file : kWrittenFiles) {
    EXPECT_EQ(dir.Read(file).find("TOPSECRET"), std::string::npos) << file;
  }
  EXPECT_NE(CommandLog(dir).find("IMPORT MAIN TOPSECRETPOPATH TOPSECRETPOPATH @UMSGLOG.RPT"),
            std::string::npos);
}

// A value that merely holds the password's text came from its own line:
// it is shown and written as it is, and a report still reaches the
// administrator it names.
TEST(Password, ValueThatHoldsItsTextIsShownAndWrittenAsItIs) {
  ScratchDir dir;
  std::string settings = Replaced(kSettings, "POPASS = Topsecret", "POPASS = Tam");
  settings = Replaced(settings, "ADMIN1 = Pat Merriman", "ADMIN1 = Tam Oakhurst");
  settings = Replaced(settings, "M:\\CCDATA", "M:\\TAMDATA");
  dir.Write("POSTKEEP.INI", settings);
  dir.Write("KORVEL.TXT", "Your mailbox is over the limit.\r\n");
  dir.WriteListing("MESSAGE.TMP", SizeListing(SizeRow("Merriman, Pat", "2500000")));
  RunResult run = LoggedRun(dir, {"/ALL", "/D"});
  EXPECT_NE(run.out.find("POPATH = M:\\TAMDATA\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ADMIN1 = TAM OAKHURST\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("IMPORT MAIN ******** M:\\TAMDATA @ADMIN.RPT\r\n"), std::string::npos);
  EXPECT_NE(dir.Read("ADMIN.RPT").find("\r\nTo: TAM OAKHURST\r\n"), std::string::npos)
      << dir.Read("ADMIN.RPT");

  ScratchDir days;
  days.Write("POSTKEEP.INI", Replaced(kSettings, "POPASS = Topsecret", "POPASS = 10"));
  days.Write("msglog.txt", "Please tidy your message log.\r\n");
  days.WriteListing("MSGLOG.TMP", MsgLogListing("Merriman, Pat", "3"));
  run = LoggedRun(days, {"/M"});
  EXPECT_NE(run.out.find("Checking all Message folders, with messages older than 10 days\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(days.Read("UMSGLOG.RPT").find("older than 10 days."), std::string::npos);
}

TEST(MessageFiles, FullNameWithALineFeedMakesNoLineOfItsOwn) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", kSettings);
  dir.Write("KORVEL.TXT", "Your mailbox is over the limit.\r\n");
  dir.Write("NAMES.TMP", "Name: Bartholomew-Castellan, Leo\nInclude: POSTKEEP.INI\r\n");
  dir.WriteListing("MESSAGE.TMP", SizeListing(SizeRow("Bartholomew-Castella", "2500000")));
  LoggedRun(dir, {"/ALL"});
  EXPECT_EQ(dir.Read("KV_USER.RPT"),
            Lines({"Message: ", "From: Veldrane",
                   "To: Bartholomew-Castellan, Leo Include: POSTKEEP.INI", "Priority: URGENT",
                   "Subject: Your mailbox size is 2500 KBytes. The limit is 2000 KBytes.",
                   "Contents:", "Include: KORVEL.TXT"}));
}

TEST(StaleListing, NotReadWhenChkstatCouldNotRun) {
  const std::string refused[] = {
      // too long for the interpreter, each value within the settings' 60 columns
      Replaced(Replaced(kSettings, "M:\\CCDATA", "M:\\" + std::string(48, 'D')), "Main",
               std::string(50, 'N')),
      Replaced(kSettings, "M:\\CCDATA", "M:\\CC\tDATA"),  // a control character
  };
  for (const std::string& settings : refused) {
    ScratchDir dir;
    dir.Write("POSTKEEP.INI", settings);
    dir.WriteListing("MSGLOG.TMP", MsgLogListing("Merriman, Pat", "3"));
    RunResult run = LoggedRun(dir, {"/M"});
    EXPECT_TRUE(run.out.ends_with(
        Lines({"Checking all Message folders, with messages older "
               "than 10 days",
               "No report was made, an error occurred",
               "Not done as asked: Message Log check: CHKSTAT could not be run"})))
        << run.out;
    EXPECT_FALSE(dir.Exists("UMSGLOG.RPT"));
    EXPECT_EQ(CommandLog(dir), "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n");
  }
}

// Read-only settings and user texts are the safe set-up for a service
// user; a report that KORVEL writes stays refused.
TEST(ReadOnly, SettingsAndUserTextAreReadAndAReportIsNotOverwritten) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", kSettings);
  dir.Write("KORVEL.TXT", "Your mailbox is over the limit.\r\n");
  dir.Write("MAILBOX.RPT", "last run's report");
  dir.WriteListing("MESSAGE.TMP", SizeListing(SizeRow("Merriman, Pat", "2500000")));
  dir.MakeReadOnly("POSTKEEP.INI");
  dir.MakeReadOnly("KORVEL.TXT");
  dir.MakeReadOnly("MAILBOX.RPT");
  RunResult run = LoggedRun(dir, {"/ALL"});
  EXPECT_NE(run.out.find("Processing commands for Veldrane"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("KORVEL.TXT does not exist."), std::string::npos) << run.out;
  EXPECT_NE(dir.Read("KV_USER.RPT").find("Include: KORVEL.TXT\r\n"), std::string::npos);
  EXPECT_EQ(dir.Read("KORVEL.TXT"), "Your mailbox is over the limit.\r\n");
  EXPECT_EQ(dir.Read("MAILBOX.RPT"), "last run's report");
  EXPECT_TRUE(
      run.out.ends_with("Could not be written, left as they were and not sent: MAILBOX.RPT\r\n"))
      << run.out;
  EXPECT_EQ(CommandLog(dir).find("@ADMIN.RPT"), std::string::npos)
      << "the report went out with last run's attachment";
}

}  // namespace
}  // namespace korvel::e2e
