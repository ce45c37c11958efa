// SPDX-License-Identifier: MIT
// The settings file as the user meets it: the "/C" screen, the debug echo
// of a check run, and the messages for a missing file, key or value.
#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

// In capitals because the program shows settings values in capitals: a password in small letters
// could be shown and still escape the case-sensitive search in Korvel(). It must not occur in any
// text the tests expect on the console.
const std::string kPassword = "SECRETPW";

// The defaults match what CurrentScreen expects by default. `admins` must bring its own line ends,
// while `limit` is the bare value: "12.5" gives the line "MAILBOXSIZELIMIT = 12.5". The two day
// counts differ, so a mix-up between them would show.
std::string SettingsFile(
    const std::string& limit = "2000",
    const std::string& admins = "ADMIN1 = Pat Merriman\r\nADMIN2 =\r\nADMIN3 =\r\nADMIN4 =\r\n") {
  return "[CCMAIL]\r\nPONAME = MAIN\r\nPOPATH = M:\\CCDATA\r\nPOPASS = " + kPassword +
         "\r\n[KORVEL.EXE]\r\n" + admins + "MAILBOXSIZELIMIT = " + limit +
         "\r\nMSGLOGDAYS = 10\r\nTRASHDAYS = 7\r\n";
}

// `limit` is the number as shown, not as written in the file: for "12.5" in the file, pass "12".
// The empty first line ends the banner's rule.
std::string CurrentScreen(const std::string& limit, const std::string& admin1 = "PAT MERRIMAN") {
  return Lines({"", "\xFE These are the current settings for POSTKEEP.INI", "",
                "     PONAME      = MAIN", "     POPATH      = M:\\CCDATA",
                "     POPASS      = ********", "", "     [KORVEL.EXE]", "     ADMIN1 = " + admin1,
                "     ADMIN2 = ", "     ADMIN3 = ", "     ADMIN4 = ",
                "     MAILBOXSIZELIMIT = " + limit + " KBytes", "     MSGLOGDAYS       = 10 Days",
                "     TRASHDAYS        = 7 Days", ""});
}

// The number has two blanks before it and one after, so code 6 ends the block with "number is  6 "
// before the CR LF.
std::string VerboseBlock(int code) {
  return Lines({" ", "ERRORMSG,  The program has stopped due to an error.",
                "Type KORVEL /? more information.", "Report to Tam Oakhurst if this continues.",
                "Check to see if all supporting files exist.",
                "Error, Error number is  " + std::to_string(code) + " "});
}

// The names in angle brackets are literal text, not places for the test to fill in.
const std::string kMissingParameters =
    Lines({" ", "All parameters are not present in the POSTKEEP.INI file.",
           "This is an example of a POSTKEEP.INI file.", "PONAME = <PONAME>", "POPATH = <POPATH>",
           "POPASS = <POPASS>", "MAILBOXSIZELIMIT = ##                 (in Kbytes.)",
           "Trashdays        = 10", "MsgLogDays       = 10", "ADMIN1 = Pat Merriman",
           "ADMIN2 = Lee Castellan", "ADMIN3 = Tam Oakhurst", "ADMIN4 = ....", " ",
           "Only four Admins names supported, if you wish to have anymore then use a",
           "mailing list.  If no Administrators are specified in the POSTKEEP.INI file",
           "then all mail is addressed to the Administrator on the local Post Office."});

// Every run of these tests: exit status 0 and the password nowhere on the console.
RunResult Korvel(const ScratchDir& dir, const std::vector<std::string>& args) {
  // With false, the interpreter logs each command but runs none, so check runs need no post-office
  // programs and CommandLog shows what would have been started. Files that a command would delete
  // or create stay as they are.
  RunResult run = RunKorvel(dir, args, "", {{"COMSPEC", FakeComspec(dir, false)}});
  EXPECT_EQ(run.status, 0);
  // Checked on the whole output, so tests that compare just a part of it are covered too.
  EXPECT_EQ(run.out.find(kPassword), std::string::npos) << "the password was shown";
  return run;
}

TEST(CurrentSettings, ShowsTheFileWithThePasswordMasked) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", SettingsFile());
  EXPECT_EQ(Korvel(dir, {"/C"}).out, Banner() + CurrentScreen("2000"));
}

TEST(CurrentSettings, ValuesInSmallLettersShowInCapitals) {
  ScratchDir dir;
  // File name, key, value and switch are all in small letters here, and the screen must still
  // equal the one for capitals.
  std::string file =
      SettingsFile("2000", "admin1 = pat merriman\r\nADMIN2 =\r\nADMIN3 =\r\nADMIN4 =\r\n");
  dir.Write("postkeep.ini", file);
  EXPECT_EQ(Korvel(dir, {"/c"}).out, Banner() + CurrentScreen("2000"));
}

TEST(CurrentSettings, FileHoldingOnlyPonameShowsTheRestEmpty) {
  ScratchDir dir;
  // /C shows an incomplete file instead of refusing it, as a check run does. The absent size limit
  // appears as 0, but absent day counts leave nothing between the two blanks. The mask has eight
  // stars even without a POPASS, so it tells nothing about the password's length.
  dir.Write("POSTKEEP.INI", "PONAME = Main\r\n");
  EXPECT_EQ(
      Korvel(dir, {"/C"}).out,
      Banner() +
          Lines({"", "\xFE These are the current settings for POSTKEEP.INI", "",
                 "     PONAME      = MAIN", "     POPATH      = ", "     POPASS      = ********",
                 "", "     [KORVEL.EXE]", "     ADMIN1 = ", "     ADMIN2 = ", "     ADMIN3 = ",
                 "     ADMIN4 = ", "     MAILBOXSIZELIMIT = 0 KBytes",
                 "     MSGLOGDAYS       =  Days", "     TRASHDAYS        =  Days", ""}));
}

TEST(CurrentSettings, SizeLimitIsRoundedToEvenOrReportedAndZero) {
  struct Row {
    std::string value, shown, before;
  };
  // Halves go to the even neighbour: 12.5 gives 12, but 13.5 gives 14. &H1F is hexadecimal, 1 * 16
  // + 15 = 31. The last two values cannot be taken: the error block comes first, then the screen
  // with a limit of 0, so the error does not end the run.
  const Row rows[] = {
      {"12.5", "12", ""},
      {"13.5", "14", ""},
      {"&H1F", "31", ""},
      {"1E10", "0", "\r\n" + VerboseBlock(6)},
      {"12.5%", "0", "\r\n" + VerboseBlock(13)},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    dir.Write("POSTKEEP.INI", SettingsFile(row.value));
    std::string expected = Banner() + row.before + CurrentScreen(row.shown);
    EXPECT_EQ(Korvel(dir, {"/C"}).out, expected) << row.value;
  }
}

TEST(CheckRun, DebugModeEchoesTheLoadedSettings) {
  struct Row {
    std::string admins;
    std::vector<std::string> echoed;
  };
  // An administrator without a value is left out of the echo, except ADMIN1, which is echoed even
  // when empty. The second row leaves a gap between 1 and 4, so stopping at the first empty name
  // would fail.
  const Row rows[] = {
      {"ADMIN1 =\r\nADMIN2 =\r\nADMIN3 =\r\nADMIN4 =\r\n", {"ADMIN1 = "}},
      {"ADMIN1 = Pat\r\nADMIN2 =\r\nADMIN3 =\r\nADMIN4 = Lee\r\n",
       {"ADMIN1 = PAT", "ADMIN4 = LEE"}},
      {"ADMIN1 = Pat\r\nADMIN2 = Ines\r\nADMIN3 =\r\nADMIN4 =\r\n",
       {"ADMIN1 = PAT", "ADMIN2 = INES"}},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    dir.Write("POSTKEEP.INI", SettingsFile("2000", row.admins));
    dir.Write("KORVEL.TXT", "Your mailbox is too large.\r\n");
    // The echo puts two blanks before the limit, where the /C screen has one.
    std::string echo = Lines(
        {"PONAME = MAIN", "POPATH = M:\\CCDATA", "POPASS = ********", "MailboxSizeLimit =  2000"});
    for (const std::string& line : row.echoed) echo += line + "\r\n";
    std::string expected = Banner() + "\r\n" +
                           Lines({"Debug Mode Activated", "Will do full check."}) + echo +
                           Lines({"", "Processing commands for Veldrane, please wait.......", ""});
    std::string out = Korvel(dir, {"/ALL", "/D"}).out;
    // Only the start is compared, as the rest depends on commands that are logged but not run. If
    // the output is shorter, substr returns what there is and the comparison fails without
    // throwing.
    EXPECT_EQ(out.substr(0, expected.size()), expected) << row.admins;
  }
}

TEST(CheckRun, AbsentSettingsFileEndsTheRunWithItsMessage) {
  ScratchDir dir;
  const std::string message =
      Lines({"Will do full check.",
             "POSTKEEP.INI does not exist. Make sure the file is in the currnet directory",
             "Run KORVEL.EXE again using /P to see an example of POSTKEEP.INI for KORVEL.EXE",
             "Aborting KORVEL.EXE"});
  EXPECT_EQ(Korvel(dir, {"/ALL"}).out, Banner() + "\r\n" + message);
  // Not even the lock file is made when there are no settings.
  EXPECT_TRUE(dir.List().empty());

  // An empty file counts as absent and gives the same message. The interpreter here runs nothing,
  // so the program itself must delete the file.
  dir.Write("postkeep.ini", "");
  EXPECT_EQ(Korvel(dir, {"/ALL"}).out, Banner() + "\r\n" + message);
  EXPECT_EQ(dir.List(), std::vector<std::string>{".korvel.lock"})
      << "the empty settings file is deleted; the lock file stays";
}

TEST(CheckRun, FirstKeyMissingInLoadOrderIsNamed) {
  ScratchDir dir;
  std::string file = SettingsFile();
  // ADMIN3 is loaded before TRASHDAYS, so with both gone the message names ADMIN3 alone. Each key
  // must be present in the text: erase throws when find returns npos.
  for (const std::string key : {"ADMIN3 =\r\n", "TRASHDAYS = 7\r\n"}) {
    file.erase(file.find(key), key.size());
  }
  dir.Write("POSTKEEP.INI", file);
  // Despite /D no settings are echoed: the run stops before loading is complete.
  EXPECT_EQ(Korvel(dir, {"/ALL", "/D"}).out,
            Banner() + "\r\n" +
                Lines({"Debug Mode Activated", "Will do full check.",
                       "Value for ADMIN3 not found in POSTKEEP",
                       "Run KORVEL.EXE again using /P to view example settings for POSTKEEP.INI",
                       "                  or using /C to view current settings for POSTKEEP.INI"}));
  // A file with missing keys is left as it was, unlike an empty one.
  EXPECT_EQ(dir.Read("POSTKEEP.INI"), file);
}

TEST(CheckRun, MissingValueEndsInTheMissingParametersExample) {
  struct Row {
    const char* what;
    std::string file;
    std::vector<std::string> args;
  };
  std::string no_name = SettingsFile();
  // 13 is the length of "PONAME = MAIN". The key stays and loses its value, which leads to the
  // example text; a key missing altogether is named in a message instead.
  no_name.replace(no_name.find("PONAME = MAIN"), 13, "PONAME =");
  // A limit of 0 counts as missing: 0.4 rounds to 0, and 1E10 becomes 0 after its error. In the
  // last row the empty /W overrides the valid POPASS in the file.
  const Row rows[] = {
      {"empty PONAME", no_name, {"/ALL"}},
      {"limit 0.4", SettingsFile("0.4"), {"/ALL"}},
      {"limit 1E10", SettingsFile("1E10"), {"/M"}},
      {"/W with an empty password", SettingsFile(), {"/ALL", "/W"}},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    dir.Write("POSTKEEP.INI", row.file);
    dir.Write("KORVEL.TXT", "text");
    RunResult run = Korvel(dir, row.args);
    // Only the end is compared, because the lines before it differ with the switches.
    EXPECT_TRUE(run.out.ends_with(kMissingParameters)) << row.what;
    EXPECT_EQ(run.out.find("Processing commands"), std::string::npos) << row.what;
    EXPECT_EQ(CommandLog(dir), "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n")
        << row.what << ": no post-office program runs";
  }
}

TEST(CheckRun, PasswordFromTheCommandLineReplacesPopass) {
  ScratchDir dir;
  std::string file = SettingsFile();
  // The whole POPASS line goes, 9 + 8 + 2 = 19 characters with its CR LF, so the password can come
  // from nowhere but the command line.
  file.erase(file.find("POPASS"), ("POPASS = " + kPassword + "\r\n").size());
  dir.Write("POSTKEEP.INI", file);
  dir.Write("KORVEL.TXT", "text");
  // The password follows /W directly, within the same argument.
  RunResult run = Korvel(dir, {"/ALL", "/W" + kPassword});
  EXPECT_NE(run.out.find("Processing commands for Veldrane"), std::string::npos);
  // The password has to reach the export command, so it is looked for in the log; Korvel() has
  // already checked that the console does not show it.
  EXPECT_NE(CommandLog(dir).find("EXPORT MAIN " + kPassword + " M:\\CCDATA"), std::string::npos);
}

}  // namespace
}  // namespace korvel::e2e
