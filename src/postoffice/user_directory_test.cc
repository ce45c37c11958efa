#include "postoffice/user_directory.h"

#include <gtest/gtest.h>

#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

TEST(ExportNames, ShowsOneBlankLineOrFiveInDebugMode) {
  const Settings s = PostOffice();
  TestRun quiet;
  ExportNames(quiet.rt, s);
  EXPECT_EQ(quiet.output(), " \r\n");
  EXPECT_EQ(
      quiet.fake.processes.commands,
      std::vector<std::string>{"EXPORT MAIN SECRET M:\\CCDATA @NAMES.TMP  DIRECTORY/LL/LR > NUL"});

  TestRun debug;
  debug.rt.console.debug_mode = true;
  ExportNames(debug.rt, s);
  EXPECT_EQ(debug.output(),
            Lines({" ", std::string(76, '='), "Sub:  ExportNames (Export User Names)", " ",
                   "  EXPORT MAIN ******** M:\\CCDATA @NAMES.TMP DIRECTORY/LL/LR > NUL"}));
}

TEST(ExportNames, CommandThatCannotBeBuiltIsNotRun) {
  Settings s;
  s.PoName = "MAIN";
  s.PoPass = "PASS>C:\\X";
  s.PoPath = "P";
  TestRun run;
  ExportNames(run.rt, s);
  EXPECT_TRUE(run.fake.processes.commands.empty());
}

const std::string kNames =
    "Directory listing\r\n"
    "Name: Oakhurst, Tamsin Bartholomew-Smythe\r\n"
    "Comments: Oakhurst, Tamsin Bartholomew-Jones\r\n"
    "Name: Oakhurst, Tamsin Bartholomew-Jones\r\n"
    "Name:   castellan, leopold ambrose frederick  \r\n"
    "Name: " +
    std::string(60, 'L') +
    "\r\n"
    "Alias Name: Merriman, Patricia Ann Louise\r\n";

TEST(ResolveFullName, FirstLineHoldingNameAndTheNameWins) {
  struct Row {
    std::string name, expected;
  };
  const Row rows[] = {
      {"Oakhurst, Tamsin Bar", "Oakhurst, Tamsin Bartholomew-Smythe"},
      {"Oakhurst, Tamsin Bartholomew-J", "Oakhurst, Tamsin Bartholomew-Jones"},
      {"castellan, leopold a", "castellan, leopold ambrose frederick"},
      {"CASTELLAN, LEOPOLD A", "CASTELLAN, LEOPOLD A"},
      {std::string(20, 'L'), std::string(49, 'L')},
      {"Merriman, Patricia A", "Name: Merriman, Patricia Ann Louise"},
      {"Nobody, At All Here.", "Nobody, At All Here."},
  };
  for (const Row& row : rows) {
    TestRun run;
    run.fake.files.Put("names.tmp", kNames);
    EXPECT_EQ(ResolveFullName(run.rt, row.name), row.expected) << row.name;
    EXPECT_EQ(run.fake.files.OpenHandles(), 0) << row.name;
  }
}

TEST(ResolveFullName, MissingOrEmptyDirectoryLeavesTheNameAsItWas) {
  TestRun missing;
  EXPECT_EQ(ResolveFullName(missing.rt, "Oakhurst, Tamsin Bar"), "Oakhurst, Tamsin Bar");
  EXPECT_EQ(missing.trap.codes.front(), ErrorCode::kFileNotFound);

  TestRun empty;
  empty.fake.files.Put("NAMES.TMP", "");
  EXPECT_EQ(ResolveFullName(empty.rt, "Oakhurst, Tamsin Bar"), "Oakhurst, Tamsin Bar");
  EXPECT_TRUE(empty.trap.codes.empty());
}

TEST(ResolveFullName, ManyLookupsLeaveNoChannelOpen) {
  TestRun run;
  run.fake.files.Put("NAMES.TMP", kNames);
  for (int i = 0; i < 300; ++i) {
    ResolveFullName(run.rt, i % 2 ? "Oakhurst, Tamsin Bar" : "Nobody, At All Here.");
  }
  EXPECT_EQ(run.rt.files.OpenCount(), 0);
  EXPECT_EQ(run.fake.files.OpenHandles(), 0);
  EXPECT_TRUE(run.trap.codes.empty());
}

}  // namespace
}  // namespace korvel
