// SPDX-License-Identifier: MIT
#include "settings/load_settings.h"

#include <gtest/gtest.h>

#include "text/test_support.h"

namespace korvel {
namespace {

// A complete file for strict loading: ADMIN2 and ADMIN3 are empty but present, which is enough.
// The mixed-case values show the change to capitals, and the two blanks before the 7 show that
// only one is dropped after the equals sign.
const std::string kFullFile =
    "PONAME = Main\r\nPOPATH = M:\\CCDATA\r\nPOPASS = Secret\r\n[KORVEL.EXE]\r\n"
    "ADMIN1 = Pat\r\nADMIN2 = \r\nADMIN3 = \r\nADMIN4 = Lee\r\n"
    "MAILBOXSIZELIMIT = 2000\r\nMSGLOGDAYS = 10\r\nTRASHDAYS =  7\r\n";

TEST(LoadSettings, FillsEveryFieldAsLoaded) {
  TestRun run;
  run.fake.files.Put("POSTKEEP.INI", kFullFile);
  Settings s;
  LoadSettings(run.rt, s, false);
  EXPECT_EQ(s.PoName, "MAIN");
  EXPECT_EQ(s.PoPath, "M:\\CCDATA");
  EXPECT_EQ(s.PoPass, "SECRET");
  EXPECT_EQ(s.AdminNames, (std::array<std::string, 4>{"PAT", "", "", "LEE"}));
  EXPECT_EQ(s.SizeLimitKb, 2000);
  EXPECT_EQ(s.MsgLogDays, "10");
  EXPECT_EQ(s.TrashDays, " 7");
  EXPECT_EQ(s.StrictLookup, 1);
  // Debug mode is off in this run, so loading must write nothing.
  EXPECT_EQ(run.output(), "");
}

TEST(LoadSettings, DebugEchoMasksThePasswordAndSkipsEmptyAdmins) {
  TestRun run;
  run.rt.console.debug_mode = true;
  run.fake.files.Put("POSTKEEP.INI", kFullFile);
  Settings s;
  LoadSettings(run.rt, s, false);
  // The second blank before 2000 belongs to the number as shown. ADMIN2 and ADMIN3 are empty and
  // get no line, and the days are not echoed at all.
  EXPECT_EQ(run.output(), Lines({"PONAME = MAIN", "POPATH = M:\\CCDATA", "POPASS = ********",
                                 "MailboxSizeLimit =  2000", "ADMIN1 = PAT", "ADMIN4 = LEE"}));
}

TEST(LoadSettings, PasswordFromTheCommandLineLeavesPopassUnread) {
  TestRun run;
  std::string without_popass = kFullFile;
  // Takes out the whole line with its line end. Lookup is strict, so if POPASS were looked for,
  // the run would end and the check below would fail.
  without_popass.erase(without_popass.find("POPASS"), std::string("POPASS = Secret\r\n").size());
  run.fake.files.Put("POSTKEEP.INI", without_popass);
  Settings s;
  s.PoPass = "FROMTAIL";
  EXPECT_FALSE(run.Ends([&] { LoadSettings(run.rt, s, true); }));
  EXPECT_EQ(s.PoPass, "FROMTAIL");
}

TEST(LoadSettings, FirstMissingKeyInLoadOrderEndsTheRunBeforeAnyEcho) {
  struct Row {
    std::string_view removed, named;
  };
  const Row rows[] = {{"POPATH", "POPATH"},
                      {"ADMIN3", "ADMIN3"},
                      {"MSGLOGDAYS", "MSGLOGDAYS"},
                      {"TRASHDAYS", "TRASHDAYS"},
                      {"MAILBOXSIZELIMIT", "MAILBOXSIZELIMIT"}};
  for (const Row& row : rows) {
    TestRun run;
    // Debug mode is on so that an echo made too early would appear in the output ahead of the
    // message.
    run.rt.console.debug_mode = true;
    std::string contents = kFullFile;
    std::size_t at = contents.find(row.removed);
    // Erases from the key through its line end. For "ADMIN3 = " that is 9 characters and the 2 of
    // the line end, 11 in all.
    contents.erase(at, contents.find("\r\n", at) + 2 - at);
    run.fake.files.Put("POSTKEEP.INI", contents);
    Settings s;
    EXPECT_TRUE(run.Ends([&] { LoadSettings(run.rt, s, false); })) << row.removed;
    // Searching backwards from position 0 can match only at the very start, so this asks that the
    // message is the first thing written.
    EXPECT_EQ(run.output().rfind("Value for " + std::string(row.named) + " not found", 0), 0u)
        << row.removed;
  }
}

TEST(LoadSettings, SizeLimitIsTrimmedParsedAndRoundedToEven) {
  struct Row {
    std::string_view value;
    std::int32_t limit;
    std::vector<ErrorCode> codes;
  };
  // Halves go to the even neighbour: 12.5 to 12, 13.5 to 14. "&H1F" is read as hexadecimal, 16 +
  // 15 = 31, and the blank inside "2 000" is passed over. "ABC" gives 0 with no error, while
  // "1E10" is a number too large for 32 bits and raises one.
  const Row rows[] = {
      {"12.5", 12, {}},
      {"13.5", 14, {}},
      {"&H1F", 31, {}},
      {"-5", -5, {}},
      {"0.4", 0, {}},
      {"ABC", 0, {}},
      {"2 000", 2000, {}},
      {"1E10", 0, {ErrorCode::kOverflow}},
      {"12.5%", 0, {ErrorCode::kTypeMismatch}},
  };
  for (const Row& row : rows) {
    TestRun run;
    std::string contents = kFullFile;
    // "2000" occurs only once in the file, as the limit, so the first match is the right one.
    contents.replace(contents.find("2000"), 4, row.value);
    run.fake.files.Put("POSTKEEP.INI", contents);
    Settings s;
    LoadSettings(run.rt, s, false);
    EXPECT_EQ(s.SizeLimitKb, row.limit) << row.value;
    // The trap of the test run notes each code and lets the run go on, which is why LoadSettings
    // returns even for the rows that raise an error.
    EXPECT_EQ(run.trap.codes, row.codes) << row.value;
    EXPECT_EQ(s.TrashDays, " 7") << "the keys after the limit are still read";
  }
}

// Starts each row from a complete set and spoils one value, so a row that ends the run can do so
// only because of that value.
TEST(ValidateSettings, RequiresPostOfficeValuesAndANonZeroLimit) {
  Settings complete;
  complete.PoName = "A";
  complete.PoPath = "B";
  complete.PoPass = "C";
  complete.SizeLimitKb = 1;
  struct Row {
    const char* what;
    void (*spoil)(Settings&);
    bool ends;
  };
  const Row rows[] = {
      {"complete", [](Settings&) {}, false},
      {"no name", [](Settings& s) { s.PoName.clear(); }, true},
      {"no path", [](Settings& s) { s.PoPath.clear(); }, true},
      {"no password", [](Settings& s) { s.PoPass.clear(); }, true},
      {"zero limit", [](Settings& s) { s.SizeLimitKb = 0; }, true},
      {"negative limit", [](Settings& s) { s.SizeLimitKb = -5; }, false},
  };
  for (const Row& row : rows) {
    TestRun run;
    Settings s = complete;
    row.spoil(s);
    EXPECT_EQ(run.Ends([&] { ValidateSettings(run.rt, s); }), row.ends) << row.what;
    // The example is written exactly when the run ends; a run that goes on must stay silent.
    EXPECT_EQ(run.output().empty(), !row.ends) << row.what;
  }
}

TEST(ValidateSettings, MissingParametersExample) {
  TestRun run;
  Settings s;
  // Fresh settings have no post-office values at all, so the first of the conditions already
  // holds.
  EXPECT_TRUE(run.Ends([&] { ValidateSettings(run.rt, s); }));
  EXPECT_EQ(
      run.output(),
      Lines({" ", "All parameters are not present in the POSTKEEP.INI file.",
             "This is an example of a POSTKEEP.INI file.", "PONAME = <PONAME>", "POPATH = <POPATH>",
             "POPASS = <POPASS>", "MAILBOXSIZELIMIT = ##                 (in Kbytes.)",
             "Trashdays        = 10", "MsgLogDays       = 10", "ADMIN1 = Pat Merriman",
             "ADMIN2 = Lee Castellan", "ADMIN3 = Tam Oakhurst", "ADMIN4 = ....", " ",
             "Only four Admins names supported, if you wish to have anymore then use a",
             "mailing list.  If no Administrators are specified in the POSTKEEP.INI file",
             "then all mail is addressed to the Administrator on the local Post Office."}));
}

TEST(ShowCurrentSettings, AbsentKeysShowEmptyAndTheRunEnds) {
  TestRun run;
  run.fake.files.Put("POSTKEEP.INI", "poname = main office\r\n");
  // Fresh settings do not ask for strict lookup, so the nine absent keys come back empty instead
  // of ending the run. The empty limit is read as 0 and shown as "0 KBytes", while the empty days
  // leave two blanks before "Days".
  Settings s;
  EXPECT_TRUE(run.Ends([&] { ShowCurrentSettings(run.rt, s); }));
  EXPECT_EQ(
      run.output(),
      Lines({"", "\xFE These are the current settings for POSTKEEP.INI", "",
             "     PONAME      = MAIN OFFICE", "     POPATH      = ", "     POPASS      = ********",
             "", "     [KORVEL.EXE]", "     ADMIN1 = ", "     ADMIN2 = ", "     ADMIN3 = ",
             "     ADMIN4 = ", "     MAILBOXSIZELIMIT = 0 KBytes", "     MSGLOGDAYS       =  Days",
             "     TRASHDAYS        =  Days", ""}));
}

TEST(ShowCurrentSettings, FileOfLineFeedsShowsNoByteOfThePassword) {
  TestRun run;
  // With no carriage return in it, the whole file is read as one line. That line holds POPASS, so
  // the value of PONAME, which runs on to the end of the file and takes in the password, has to be
  // masked.
  run.fake.files.Put("POSTKEEP.INI", "PONAME = A\nPOPASS = TOPSECRET\nPOPATH = C\n");
  Settings s;
  run.Ends([&] { ShowCurrentSettings(run.rt, s); });
  EXPECT_EQ(s.PoName, "A\nPOPASS = TOPSECRET\nPOPATH = C\n");  // one line, as read
  EXPECT_EQ(run.output().find("TOPSECRET"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("     PONAME      = ********\r\n"), std::string::npos);
}

TEST(LoadSettings, PasswordHoldingAnotherKeysNameIsMaskedInTheEcho) {
  TestRun run;
  run.rt.console.debug_mode = true;
  std::string file = kFullFile;
  // The 15 characters replaced are "POPASS = Secret". The new password ends in the name of another
  // key, and as the last line holding a key gives its value, this line wins over the real POPATH
  // line above it.
  file.replace(file.find("POPASS = Secret"), 15, "POPASS = TopsecretPOPATH");
  run.fake.files.Put("POSTKEEP.INI", file);
  Settings s;
  LoadSettings(run.rt, s, false);
  EXPECT_EQ(s.PoPath, "TOPSECRETPOPATH");
  EXPECT_EQ(run.output().find("TOPSECRET"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("POPATH = ********\r\n"), std::string::npos);
}

// Only a value read from a line that holds POPASS can hold the password:
// such a value is shown as "********" whole, whichever password is in
// force; any other is shown as it is, even where it holds the password's
// text.
TEST(LoadSettings, ValuesFromAPasswordLineAreMaskedWholeAndOnlyThose) {
  for (bool password_on_command_line : {false, true}) {
    TestRun run;
    run.rt.console.debug_mode = true;
    run.fake.files.Put("POSTKEEP.INI",
                       "PONAME = TAM\r\nPOPATH = M:\\TAMDATA\r\nPOPASS = TAM\r\n"
                       "ADMIN1 = TAM OAKHURST\r\nADMIN2 = POPASS HOLDER\r\nADMIN3 =\r\n"
                       "ADMIN4 =\r\nMAILBOXSIZELIMIT = 4096\r\nMSGLOGDAYS = 10\r\n"
                       "TRASHDAYS = 10 POPASS\r\n");
    Settings s;
    // With the password on the command line this value must survive the load; in the other round
    // it must be replaced from the file.
    s.PoPass = "FROMTAIL";
    LoadSettings(run.rt, s, password_on_command_line);
    // PONAME is shown although it equals the text on the POPASS line, because masking goes by the
    // line a value came from and not by what it says. ADMIN2 is masked because its own line names
    // POPASS.
    EXPECT_EQ(run.output(),
              Lines({"PONAME = TAM", "POPATH = M:\\TAMDATA", "POPASS = ********",
                     "MailboxSizeLimit =  4096", "ADMIN1 = TAM OAKHURST", "ADMIN2 = ********"}))
        << password_on_command_line;
    EXPECT_EQ(s.AdminNames[1], "POPASS HOLDER");  // the value itself is untouched
    EXPECT_TRUE(s.Masked.AdminNames[1]);
    // The days are not part of the echo, so their flags are checked directly.
    EXPECT_TRUE(s.Masked.TrashDays);
    EXPECT_FALSE(s.Masked.MsgLogDays);
    // The last line that holds the key gives it, as for every key.
    EXPECT_EQ(s.PoPass, password_on_command_line ? "FROMTAIL" : "10 POPASS");
  }
}

TEST(ShowCurrentSettings, ValuesFromAPasswordLineShowAsAsterisks) {
  TestRun run;
  // The key's text inside another line matches it: the password's line
  // gives POPATH its value, and the limit comes from a line naming POPASS.
  run.fake.files.Put("POSTKEEP.INI",
                     "PONAME = MAIN\r\nPOPASS = TOPSECRETPOPATH\r\nADMIN1 = PAT\r\n"
                     "MAILBOXSIZELIMIT = 1234 POPASS\r\nMSGLOGDAYS = 10\r\n");
  Settings s;
  run.Ends([&] { ShowCurrentSettings(run.rt, s); });
  EXPECT_NE(run.output().find("     POPATH      = ********\r\n"), std::string::npos)
      << run.output();
  // The asterisks take the place of the number alone; the unit after it is still written.
  EXPECT_NE(run.output().find("     MAILBOXSIZELIMIT = ******** KBytes\r\n"), std::string::npos);
  EXPECT_NE(run.output().find("     MSGLOGDAYS       = 10 Days\r\n"), std::string::npos);
  // No digit sequence of the masked limit may appear anywhere in the output, not just on its own
  // line.
  EXPECT_EQ(run.output().find("1234"), std::string::npos);
}

TEST(ShowCurrentSettings, ValueIsCutAtTheSixtiethColumnOfItsLine) {
  TestRun run;
  run.fake.files.Put("POSTKEEP.INI", "PONAME = " + std::string(70, 'N') + "\r\n");
  Settings s;
  run.Ends([&] { ShowCurrentSettings(run.rt, s); });
  // "PONAME = " fills 9 columns, which leaves 60 - 9 = 51 for the value, so 19 of the 70 letters
  // are dropped. The line end right after the 51 letters makes sure that no more are shown.
  EXPECT_NE(run.output().find("     PONAME      = " + std::string(51, 'N') + "\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace korvel
