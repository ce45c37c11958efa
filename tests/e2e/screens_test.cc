// SPDX-License-Identifier: MIT
// The screens and the switch lines, byte for byte, with redirected output.
#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

// The screen brings its own banner, so a run that shows it prints the banner twice: once at the
// start and once here. Lines are compared byte for byte, so spelling and trailing blanks may
// change only together with the program's text. The blank after \xFE also ends the escape, which
// would otherwise take in any hex digits that follow.
std::string SyntaxBeforeKey() {
  return Banner() + "\r\n" +
         Lines({" ", "           /T,/M or /ALL must be specified in the commmand line", " ",
                "\xFE  Syntax:> KORVEL </?>  for this screen ",
                "            KORVEL </ALL> Runs KORVEL against the full Mailbox.",
                "            KORVEL </T> Runs KORVEL against the Trash folder.",
                "            KORVEL </M> Runs KORVEL against the Message Log folder.",
                "            KORVEL </D>  for debug information ",
                "            KORVEL </ADMINONLY>  only sends report to Administrator.",
                "            KORVEL </P> to show sample setings for POSTKEEP.INI.",
                "            KORVEL </C> to show current setings for POSTKEEP.INI.",
                "            < /W> allows the user to pass the password in the Command Line", "",
                "", "Press any key to continue....."});
}

// Kept apart from the first half because it appears only once a key has been read.
std::string SyntaxAfterKey() {
  return Lines({
      "KORVEL.EXE requires IMPORT.EXE, EXPORT.EXE and ver 5.0 CHKSTAT.EXE",
      "",
      "The configuration file for KORVEL.EXE is POSTKEEP.INI. ",
      "KORVEL  .TXT: contains the message that is sent to the user after the MailBox",
      "              Size check.  ",
      "MSGLOG  .TXT: contains message sent for Message Log reports.",
      "TRASHLOG.TXT: contains message sent for Trash Log reports. ",
      "These .TXT files can all be updated by the Administrator.",
      " ",
      "KORVEL.EXE is one of the many programs Plenivox Dev. has written for cc:Mail.",
      "Other products: MAILWARDEN (mailbox quotas), POSTSCAN (post office statistics)",
      "                    and LISTKEEPER (mailing lists).",
      " ",
      "For more information telephone Plenivox Dev. on +353 1 555 0142, or its agent",
      "in the United States on +1 555 010 4477.",
  });
}

// Fixed text, not taken from a settings file: the tests that expect it run in directories without
// one. The empty first line supplies the CR LF that the banner's rule lacks.
std::string SampleSettings() {
  return Lines({"", " \xFE The format of POSTKEEP.INI should be something like this:", "",
                "     PONAME      = DUBLIN-PO1", "     POPASS      = PASSWORD",
                "     POPATH      = M:\\CCDATA", "", "     [KORVEL.EXE]",
                "     Admin1 = Tam Oakhurst", "     Admin2 = Ines Oakhurst",
                "     Admin3 = ", "     Admin4 = ", "     MailBoxSizeLimit = 2000",
                "     Trashdays        = 10", "     MsgLogDays       = 10"});
}

// Starts without an empty line, since the switch lines before it have already ended the banner's
// rule.
std::string MissingSettingsFile() {
  return Lines({"POSTKEEP.INI does not exist. Make sure the file is in the currnet directory",
                "Run KORVEL.EXE again using /P to see an example of POSTKEEP.INI for KORVEL.EXE",
                "Aborting KORVEL.EXE"});
}

TEST(SyntaxScreen, WithAKeyWaitingShowsTheWholeScreen) {
  ScratchDir dir;
  // The single "x" on standard input is the key the screen waits for.
  RunResult run = RunKorvel(dir, {}, "x", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_EQ(run.out, Banner() + SyntaxBeforeKey() + SyntaxAfterKey());
  EXPECT_EQ(run.status, 0);
}

TEST(SyntaxScreen, WithInputExhaustedEndsAtTheKeyWait) {
  ScratchDir dir;
  // End of input at the key wait ends the run there with status 0, rather than hanging or counting
  // as a key.
  RunResult run = RunKorvel(dir, {}, "", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_EQ(run.out, Banner() + SyntaxBeforeKey());
  EXPECT_EQ(run.status, 0);
}

TEST(SyntaxScreen, ShownForEveryFormThatAsksNoCheck) {
  // These are the question mark with and without slash or blanks, blanks alone, switches that only
  // modify a check, and an unknown switch. None of them chooses a check, which is what leads to
  // the screen.
  const std::vector<std::vector<std::string>> forms = {
      {"?"}, {"/?"}, {" /? "}, {"   "}, {"/ADMINONLY"}, {"/W", "SECRET"}, {"/x"}};
  for (const auto& args : forms) {
    // A fresh directory for each form, so that no run sees files left by the one before.
    ScratchDir dir;
    RunResult run = RunKorvel(dir, args, "x", {{"COMSPEC", FakeComspec(dir)}});
    EXPECT_EQ(run.out, Banner() + SyntaxBeforeKey() + SyntaxAfterKey()) << args[0];
  }
}

TEST(SyntaxScreen, DebugSwitchAloneWritesItsLineThenTheSyntaxScreen) {
  ScratchDir dir;
  // /d sets a mode but asks for no check, so the syntax screen still follows. Its line stands
  // between the two banners.
  RunResult run = RunKorvel(dir, {"/d"}, "x", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_EQ(run.out,
            Banner() + "\r\nDebug Mode Activated\r\n" + SyntaxBeforeKey() + SyntaxAfterKey());
}

TEST(SampleScreen, FollowsTheBannerAndSwitchLines) {
  ScratchDir dir;
  RunResult run = RunKorvel(dir, {"/P"}, "", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_EQ(run.out, Banner() + SampleSettings());

  // /P wins over both other switches: the line for /ALL is printed, but neither the current
  // settings nor a check follows. The missing POSTKEEP.INI is therefore not complained of either.
  RunResult with_check = RunKorvel(dir, {"/C", "/P", "/ALL"}, "", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_EQ(with_check.out, Banner() + "\r\nWill do full check.\r\n" + SampleSettings());
}

TEST(SwitchLines, AppearInTableOrderBeforeTheCheckRun) {
  ScratchDir dir;
  // The arguments come in another order than the expected lines, so a program that echoed them as
  // given would fail here.
  RunResult run = RunKorvel(dir, {"/M", "/T", "/ALL"}, "", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_EQ(run.out, Banner() + "\r\n" +
                         Lines({"Will do full check.", "Will do Trash Log Folder Check",
                                "Will do Message Log Folder Check"}) +
                         MissingSettingsFile());
  // Looking for the settings must not leave a new, empty file behind.
  EXPECT_FALSE(dir.Exists("POSTKEEP.INI"));
}

TEST(SwitchLines, SwitchesNeedNoBlanksAndSmallLettersCount) {
  ScratchDir dir;
  // One argument holds all three switches, each found by its slash, and gives the same output as
  // three separate ones in capitals.
  RunResult run = RunKorvel(dir, {"/all/m/t"}, "", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_EQ(run.out, Banner() + "\r\n" +
                         Lines({"Will do full check.", "Will do Trash Log Folder Check",
                                "Will do Message Log Folder Check"}) +
                         MissingSettingsFile());
}

TEST(StartUp, DeletesCcmailExpThroughTheInterpreterOnEveryRun) {
  ScratchDir dir;
  // The small letters are deliberate: the command names CCMAIL.EXP in capitals, and it must still
  // find this file on a file system that tells case apart. KEEP.EXP shows that the deletion takes
  // no other export file.
  dir.Write("ccmail.exp", "left over");
  dir.Write("KEEP.EXP", "kept");
  // FakeComspec carries commands out by default, so the file really goes. /P runs no check, which
  // leaves the start-up command as the sole line in the log.
  RunResult run = RunKorvel(dir, {"/P"}, "", {{"COMSPEC", FakeComspec(dir)}});
  EXPECT_FALSE(dir.Exists("ccmail.exp"));
  EXPECT_TRUE(dir.Exists("KEEP.EXP"));
  EXPECT_EQ(CommandLog(dir), "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n");
}

TEST(StartUp, WithoutComspecTheBundledInterpreterDeletesCcmailExp) {
  ScratchDir dir;
  dir.Write("CCMAIL.EXP", "left over");
  // No COMSPEC is passed here. The exact output below also shows that the bundled interpreter adds
  // nothing of its own to the console.
  RunResult run = RunKorvel(dir, {"/P"});
  EXPECT_FALSE(dir.Exists("CCMAIL.EXP"));
  EXPECT_EQ(run.out, Banner() + SampleSettings());
}

TEST(StartUp, InterpreterThatCannotStartIsReportedUntrapped) {
  ScratchDir dir;
  dir.Write("CCMAIL.EXP", "left over");
  // The failure ends the run before /P is acted on, so no sample settings appear; the status is
  // still 0, and the export file stays because nothing could delete it.
  RunResult run = RunKorvel(dir, {"/P"}, "", {{"COMSPEC", dir.bin() + "/no-such-interpreter"}});
  EXPECT_EQ(run.out, Banner() + "\r\nIllegal function call in module KORVEL during start-up\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(dir.Exists("CCMAIL.EXP"));
}

}  // namespace
}  // namespace korvel::e2e
