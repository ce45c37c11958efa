// SPDX-License-Identifier: MIT
// A check run as far as its post-office steps: what the program runs and
// what it shows meanwhile.
#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

// Starts the program in a scratch folder with chosen settings and switches, then compares its
// screen output, the commands it handed to the interpreter and the files left behind. SettingsFile
// makes the text of POSTKEEP.INI, with the two day limits open to change; Korvel starts the run
// with a logging interpreter, and CommandLog gives back what that interpreter was asked to do.
// Since most tests supply no listings, their checks end in the error lines. The last test needs
// working post-office programs and therefore sets up its own environment.
std::string SettingsFile(const std::string& msglog_days = "10",
                         const std::string& trash_days = "7") {
  return "PONAME = Main\r\nPOPATH = M:\\CCDATA\r\nPOPASS = Topsecret\r\n"
         "ADMIN1 = Pat Merriman\r\nADMIN2 =\r\nADMIN3 =\r\nADMIN4 =\r\n"
         "MAILBOXSIZELIMIT = 2000\r\nMSGLOGDAYS = " +
         msglog_days + "\r\nTRASHDAYS = " + trash_days + "\r\n";
}

// Every run made through here is also searched for the password. The search is in capitals because
// the program puts the setting `Topsecret` into its commands as TOPSECRET. A hit fails the test
// but still returns the run, so the caller's comparisons are made as well.
RunResult Korvel(const ScratchDir& dir, const std::vector<std::string>& args) {
  RunResult run = RunKorvel(dir, args, "", {{"COMSPEC", FakeComspec(dir, false)}});
  EXPECT_EQ(run.out.find("TOPSECRET"), std::string::npos) << "the password was shown";
  return run;
}

// With 0 as the last position to try, rfind can match only at the front and does not search the
// rest.
bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

const std::string kProcessing =
    Lines({"", "Processing commands for Veldrane, please wait.......", ""});

// The same EXPORT command is compared in two forms: the display hides the password and has one
// blank before DIRECTORY, while the interpreter receives the real password and two blanks. Only
// the beginnings are compared, so what the later steps print does not matter here.
TEST(CheckRun, DebugRunShowsTheMaskedDisplayAndRunsTheRealCommands) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", SettingsFile());
  dir.Write("KORVEL.TXT", "Please tidy your mailbox.\r\n");
  RunResult run = Korvel(dir, {"/ALL", "/D"});
  EXPECT_PRED2(StartsWith, run.out,
               Banner() + "\r\n" +
                   Lines({"Debug Mode Activated", "Will do full check.", "PONAME = MAIN",
                          "POPATH = M:\\CCDATA", "POPASS = ********", "MailboxSizeLimit =  2000",
                          "ADMIN1 = PAT MERRIMAN"}) +
                   kProcessing +
                   Lines({" ", std::string(76, '='), "Sub:  ExportNames (Export User Names)", " ",
                          "  EXPORT MAIN ******** M:\\CCDATA @NAMES.TMP DIRECTORY/LL/LR > NUL"}));
  EXPECT_PRED2(StartsWith, CommandLog(dir),
               "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n"
               "EXPORT MAIN TOPSECRET M:\\CCDATA @NAMES.TMP  DIRECTORY/LL/LR > NUL\n");
}

// The line shown for EXPORT is not empty: it holds one blank before its line end.
TEST(CheckRun, WithoutDebugModeExportShowsOneBlankLine) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", SettingsFile());
  dir.Write("KORVEL.TXT", "Please tidy your mailbox.\r\n");
  EXPECT_PRED2(StartsWith, Korvel(dir, {"/ALL", "/ADMINONLY"}).out,
               Banner() + "\r\n" + Lines({"Will do full check.", "Report to Administrator only."}) +
                   kProcessing + " \r\n");
}

// An absent file and an empty one must give the same output. The second pass uses a lower-case
// name, so the lookup has to ignore case, and the folder listing at the end shows that the empty
// file is gone.
TEST(CheckRun, MissingKorvelTxtIsReportedAndItsEmptyFileDeleted) {
  for (bool empty_file : {false, true}) {
    ScratchDir dir;
    dir.Write("POSTKEEP.INI", SettingsFile());
    if (empty_file) dir.Write("korvel.txt", "");
    EXPECT_EQ(Korvel(dir, {"/M"}).out,
              Banner() + "\r\n" +
                  Lines({"Will do Message Log Folder Check",
                         "KORVEL.TXT does not exist. This file contains the message that is sent",
                         "to a user if their MailBox is over # Bytes."}) +
                  kProcessing +
                  Lines({" ", "Checking all Message folders, with messages older than 10 days",
                         "No report was made, an error occurred",
                         "Not done as asked: Message Log check: CHKSTAT wrote no listing"}));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{".korvel.lock", "POSTKEEP.INI"}));
  }
}

// A refused check is explained on the screen but not named in the closing line, which lists only
// the check that ran without getting a listing.
TEST(CheckRun, DaysOfZeroRefuseTheirCheckAndTheRunGoesOn) {
  ScratchDir dir;
  // The value " 7" follows a blank already in the settings line. One blank is dropped and the
  // other kept, hence the two blanks in "older than  7 days" below.
  dir.Write("POSTKEEP.INI", SettingsFile("0", " 7"));
  dir.Write("KORVEL.TXT", "text");
  EXPECT_EQ(
      Korvel(dir, {"/M", "/T"}).out,
      Banner() + "\r\n" +
          Lines({"Will do Trash Log Folder Check", "Will do Message Log Folder Check"}) +
          kProcessing +
          Lines({" ", "The value for MsgLogDaysin the KORVEL.EXE section of POSTKEEP.INI is",
                 "either 0 or not specified", "Not continuing with with the Message Log check",
                 "Checking all Trash folders, with messages older than  7 days",
                 "Now processing TrashLog.tmp.......",
                 "No report was made for TrashLog, an error occurred",
                 "Not done as asked: Trash check: CHKSTAT wrote no listing"}));

  // Now the roles change: 0.5 is not zero, so it is accepted and shown as written, while ABC is
  // refused with the same words as a zero. The switches are also run together as /M/T and must
  // still both count.
  dir.Write("POSTKEEP.INI", SettingsFile("0.5", "ABC"));
  EXPECT_EQ(
      Korvel(dir, {"/M/T"}).out,
      Banner() + "\r\n" +
          Lines({"Will do Trash Log Folder Check", "Will do Message Log Folder Check"}) +
          kProcessing +
          Lines({" ", "Checking all Message folders, with messages older than 0.5 days",
                 "No report was made, an error occurred",
                 "The value for TrashDays in the KORVEL.EXE section of  POSTKEEP.INI is either ",
                 " 0 or not specified.", "Not continuing with with the Trash Log check",
                 "Not done as asked: Message Log check: CHKSTAT wrote no listing"}));
}

TEST(CheckRun, SettingThatWouldRedirectACommandIsNotRun) {
  ScratchDir dir;
  std::string file = SettingsFile();
  // 9 is the length of M:\CCDATA, so the whole path is replaced and the line end after it stays.
  file.replace(file.find("M:\\CCDATA"), 9, "M:\\CCDATA > VICTIM.TXT");
  dir.Write("POSTKEEP.INI", file);
  dir.Write("KORVEL.TXT", "text");
  dir.Write("VICTIM.TXT", "precious");
  Korvel(dir, {"/ALL"});
  // This interpreter logs commands without running them, so a redirection would show up in the log
  // and not in VICTIM.TXT. The comparison of the file covers the program's own writing.
  EXPECT_EQ(CommandLog(dir).find("VICTIM"), std::string::npos);
  EXPECT_EQ(dir.Read("VICTIM.TXT"), "precious");
}

}  // namespace
// DEL of a folder named CCMAIL.EXP would delete every file in it after
// asking, and the run would wait for the answer: the folder is left whole,
// and the run's last line says so.
TEST(CheckRun, AFolderNamedCcmailExpIsLeftWithItsFiles) {
  ScratchDir dir;
  CopyExample(dir);
  std::filesystem::create_directory(dir.work() + "/CCMAIL.EXP");
  dir.Write("CCMAIL.EXP/KEPT.TXT", "kept");
  Environment environment = StandInPath();
  environment.emplace_back("COMSPEC", FakeComspec(dir, true));
  RunResult run = RunKorvel(dir, {"/ALL"}, "", environment);
  EXPECT_EQ(dir.Read("CCMAIL.EXP/KEPT.TXT"), "kept");
  // Other runs log an IF EXIST ... DEL line for CCMAIL.EXP first; here that command must not be
  // given at all.
  EXPECT_EQ(CommandLog(dir).find("CCMAIL.EXP"), std::string::npos) << CommandLog(dir);
  EXPECT_NE(run.out.find("users found to have an oversized mailbox"), std::string::npos) << run.out;
  // The text begins with a line end and closes the output, so this must be the only thing noted as
  // not done.
  EXPECT_TRUE(
      run.out.ends_with("\r\nNot done as asked: CCMAIL.EXP is not a file and was not deleted\r\n"))
      << run.out;
}

}  // namespace korvel::e2e
