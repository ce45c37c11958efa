// SPDX-License-Identifier: MIT
#include "settings/read_setting.h"

#include <gtest/gtest.h>

#include "text/test_support.h"

namespace korvel {
namespace {

// Runs ReadSetting against a fake file store and checks the value returned, the text printed and
// what is left of POSTKEEP.INI. A table of file contents covers the matching rules, with each row
// looked up both strict and not; the later tests each set up one way for the lookup to fail. A
// fresh TestRun stands behind every lookup, so that files, output and trapped codes never carry
// over. run.Ends tells a call that ended the run from one that returned.
struct LookupRow {
  std::string contents;
  std::string_view key;
  std::string value;
  bool found;
};

TEST(ReadSetting, MatchingRules) {
  // After 55 blanks the key fills columns 56 to 61, so the cut at 60 leaves PONAM and nothing
  // matches.
  const std::string far_key = std::string(55, ' ') + "PONAME = X\r\n";
  // "PONAME = " takes 9 of the 60 characters kept, which leaves room for 51 of the 70 V's.
  const std::string long_value = "PONAME = " + std::string(70, 'V') + "\r\n";
  // In "PONAME=ABC" the "=" stands at 7, so the value starts at 9 and loses its A. Without a "="
  // the position is 0 and the value starts at 2.
  const LookupRow rows[] = {
      {"trashdays = 10\r\n", "TRASHDAYS", "10", true},
      {"POName = Main Office\r\n", "PONAME", "MAIN OFFICE", true},
      {"PONAME=ABC\r\n", "PONAME", "BC", true},
      {"PONAME =  ABC\r\n", "PONAME", " ABC", true},
      {"PONAME = ABC   \r\n", "PONAME", "ABC", true},
      {"   PONAME = ABC\r\n", "PONAME", "ABC", true},
      {"PONAME ABC\r\n", "PONAME", "ONAME ABC", true},
      {"PONAME =\r\n", "PONAME", "", true},
      {"PONAME = \r\n", "PONAME", "", true},
      {"PONAME = FIRST\r\nPONAME = SECOND\r\n", "PONAME", "SECOND", true},
      {"PONAME = MAIN\r\nPOPATH = C:\\PONAME\\DATA\r\n", "PONAME", "C:\\PONAME\\DATA", true},
      {"ADMIN1 = A\r\nADMIN10 = X\r\n", "ADMIN1", "X", true},
      {"[KORVEL.EXE]\r\n", "PONAME", "", false},
      {"POPATH = X\r\n", "PONAME", "", false},
      {far_key, "PONAME", "", false},
      {long_value, "PONAME", std::string(51, 'V'), true},
      {"PONAME = A\nPOPATH = B\n", "POPATH", "A\nPOPATH = B\n", true},
      {"PONAME = A\nPOPATH = B\n", "PONAME", "A\nPOPATH = B\n", true},
      {"PONAME = A\t\r\n", "PONAME", "A\t", true},
  };
  for (const LookupRow& row : rows) {
    for (bool strict : {false, true}) {
      TestRun run;
      run.fake.files.Put("POSTKEEP.INI", std::string(row.contents));
      std::string value = "unset";
      bool ended = run.Ends([&] { value = ReadSetting(run.rt, row.key, strict); });
      // A key with an empty value still counts as found, so strict ends the run only where no line
      // holds the key.
      EXPECT_EQ(ended, strict && !row.found) << row.contents << " strict " << strict;
      if (!ended) {
        EXPECT_EQ(value, row.value) << row.contents;
      }
      EXPECT_EQ(run.fake.files.Contents("POSTKEEP.INI"), row.contents);
      if (!ended) {
        EXPECT_EQ(run.fake.files.OpenHandles(), 0) << "the lookup closes its file";
      }
    }
  }
}

TEST(ReadSetting, MissingKeyInStrictModeEndsTheRunWithItsMessage) {
  TestRun run;
  run.fake.files.Put("POSTKEEP.INI", "PONAME = A\r\n");
  EXPECT_TRUE(run.Ends([&] { ReadSetting(run.rt, "ADMIN3", true); }));
  EXPECT_EQ(run.output(),
            Lines({"Value for ADMIN3 not found in POSTKEEP",
                   "Run KORVEL.EXE again using /P to view example settings for POSTKEEP.INI",
                   "                  or using /C to view current settings for POSTKEEP.INI"}));
}

const std::string kMissingFileMessage =
    Lines({"POSTKEEP.INI does not exist. Make sure the file is in the currnet directory",
           "Run KORVEL.EXE again using /P to see an example of POSTKEEP.INI for KORVEL.EXE",
           "Aborting KORVEL.EXE"});

TEST(ReadSetting, AbsentFileEndsTheRunAndLeavesNoFileBehind) {
  TestRun run;
  EXPECT_TRUE(run.Ends([&] { ReadSetting(run.rt, "PONAME", false); }));
  EXPECT_EQ(run.output(), kMissingFileMessage);
  // The probe creates a missing file, so its absence here shows that it was deleted again.
  EXPECT_FALSE(run.fake.files.Exists("POSTKEEP.INI"));
}

TEST(ReadSetting, EmptyFileEndsTheRunAndIsDeleted) {
  TestRun run;
  run.fake.files.Put("postkeep.ini", "");
  EXPECT_TRUE(run.Ends([&] { ReadSetting(run.rt, "PONAME", true); }));
  EXPECT_EQ(run.output(), kMissingFileMessage);
  EXPECT_FALSE(run.fake.files.Exists("POSTKEEP.INI"));
}

TEST(ReadSetting, FileThatCannotBeProbedIsReportedMissingButKept) {
  TestRun run;
  run.fake.files.Put("POSTKEEP.INI", "PONAME = A\r\n");
  // The length is asked after the open has succeeded; its failure leaves probe_answered false,
  // which is what spares the file.
  run.fake.files.Fail(FileCall::kLength, "POSTKEEP.INI", ErrorCode::kDeviceIOError);
  EXPECT_TRUE(run.Ends([&] { ReadSetting(run.rt, "PONAME", false); }));
  EXPECT_EQ(run.output(), kMissingFileMessage);
  EXPECT_EQ(run.trap.codes, std::vector<ErrorCode>{ErrorCode::kDeviceIOError});
  EXPECT_EQ(run.fake.files.Contents("POSTKEEP.INI"), "PONAME = A\r\n");
}

TEST(ReadSetting, ReadFailureLeavesTheScanToItsEnd) {
  TestRun run;
  run.fake.files.Put("POSTKEEP.INI", "PONAME = A\r\n");
  run.fake.files.Fail(FileCall::kRead, "POSTKEEP.INI", ErrorCode::kDiskMediaError);
  std::string value = "unset";
  EXPECT_FALSE(run.Ends([&] { value = ReadSetting(run.rt, "PONAME", false); }));
  // No line could be read, and without strict a key not found gives the empty text.
  EXPECT_EQ(value, "");
  EXPECT_FALSE(run.trap.codes.empty());
  EXPECT_EQ(run.fake.files.OpenHandles(), 0);
}

}  // namespace
}  // namespace korvel
