// SPDX-License-Identifier: MIT
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include "run/service.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// Checks the switch tests and the password cut on their own, then whole runs of Korvel over fakes.
// The first two parts hand RunSwitchTests and ExtractPassword a command tail as plain text. The
// later tests fill a FakePlatform with the command line, files and failures before they call
// Korvel, since the run meets them as it goes, and look at the fake's output, commands and files
// once it has returned. RecordPath is tested both alone and through a run.
TEST(SwitchTests, SetFlagsWhereverTheirTextStands) {
  struct Row {
    std::string_view tail;
    bool debug, all, admin, trash, msglog, current, sample, password;
  };
  // A switch counts wherever its text is found, so longer words set flags too: "/TRASH" holds "/T"
  // and "/PX" holds "/P". "/ADMINONLY" sets neither the debug nor the all flag, as its slash is
  // followed by "AD".
  const Row rows[] = {
      {"/D", true, false, false, false, false, false, false, false},
      {"/ADMINONLY", false, false, true, false, false, false, false, false},
      {"/ALL/M/T", false, true, false, true, true, false, false, false},
      {"/TRASH", false, false, false, true, false, false, false, false},
      {"/W/T/C", false, false, false, true, false, true, false, true},
      {"/WSECRET/PX", false, false, false, false, false, false, true, true},
      {"HELLO", false, false, false, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    TestRun run;
    RunOptions options;
    options.CommandTail = row.tail;
    RunSwitchTests(run.rt, options);
    EXPECT_EQ(options.DebugMode, row.debug) << row.tail;
    EXPECT_EQ(options.DoAll, row.all) << row.tail;
    EXPECT_EQ(options.AdminOnly, row.admin) << row.tail;
    EXPECT_EQ(options.DoTrash, row.trash) << row.tail;
    EXPECT_EQ(options.DoMsgLog, row.msglog) << row.tail;
    EXPECT_EQ(options.ShowCurrent, row.current) << row.tail;
    EXPECT_EQ(options.ShowSample, row.sample) << row.tail;
    EXPECT_EQ(options.PasswordOnCommandLine, row.password) << row.tail;
    EXPECT_EQ(run.rt.console.debug_mode, row.debug) << row.tail;
  }
}

TEST(SwitchTests, WriteTheirLinesInTableOrder) {
  TestRun run;
  RunOptions options;
  // The switches stand in the reverse of the expected order, so the order of the lines cannot come
  // from the tail.
  options.CommandTail = "/M /T /ALL /D";
  RunSwitchTests(run.rt, options);
  EXPECT_EQ(run.output(),
            Lines({"Debug Mode Activated", "Will do full check.", "Will do Trash Log Folder Check",
                   "Will do Message Log Folder Check"}));
}

TEST(ExtractPassword, RunsToABlankElseASlashElseTheEnd) {
  struct Row {
    std::string_view tail, password;
  };
  // A blank is looked for before a slash, over the whole rest of the tail. In "/WSECRET/T /ALL"
  // the blank ends the password, so "/T" stays part of it, while "/WSECRET/T" has no blank and is
  // cut at the slash. A blank or slash right after "/W" gives an empty password.
  const Row rows[] = {
      {"/ALL /WSECRET", "SECRET"},
      {"/WSECRET /ALL", "SECRET"},
      {"/WSECRET/T", "SECRET"},
      {"/WSE/CRET /ALL", "SE/CRET"},
      {"/WSECRET/T /ALL", "SECRET/T"},
      {"/ALL /W", ""},
      {"/W /ALL", ""},
      {"/W/ALL", ""},
      {"/ALL /W SECRET", ""},
      {"/WA/WB", "A"},
  };
  for (const Row& row : rows) {
    TestRun run;
    Settings settings;
    // An empty password must still be stored; a return without storing would leave this text and
    // fail the row.
    settings.PoPass = "unchanged";
    ExtractPassword(run.rt, row.tail, settings);
    EXPECT_EQ(settings.PoPass, row.password) << row.tail;
  }
}

// A whole run over the fakes, with no trap in force until the run installs one.
struct KorvelRun {
  // Has to stand before rt, which is built from fake.platform, as members are initialised in the
  // order of declaration.
  FakePlatform fake;
  Runtime rt{fake.platform};
  const std::string& output() const { return fake.console.output; }
  std::string Run(std::string command_line) {
    fake.platform.command_line = std::move(command_line);
    // No status is asked for here, so the result is 0 even for the runs that end in an error.
    EXPECT_EQ(Korvel(rt), 0);
    return output();
  }
};

TEST(Korvel, EveryRunDeletesCcmailExpFirst) {
  KorvelRun run;
  run.Run("/P");
  EXPECT_EQ(run.fake.processes.commands,
            std::vector<std::string>{"IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL"});
}

TEST(Korvel, ACcmailExpThatIsNoFileIsLeftAloneAndNamed) {
  KorvelRun run;
  // Together the two failures make a name that is not identified and yet cannot be opened. The run
  // takes it for something other than a file and must issue no delete command.
  run.fake.files.Fail(FileCall::kIdentify, "CCMAIL.EXP", ErrorCode::kFileNotFound);
  run.fake.files.Fail(FileCall::kOpen, "CCMAIL.EXP", ErrorCode::kPathFileAccessError);
  std::string left = run.Run("/P");
  EXPECT_TRUE(run.fake.processes.commands.empty());

  KorvelRun file;
  file.fake.files.Put("CCMAIL.EXP", "left by a run cut short");
  std::string deleted = file.Run("/P");
  EXPECT_EQ(file.fake.processes.commands,
            std::vector<std::string>{"IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL"});
  // The run goes on as it would have; its last line names what it left.
  EXPECT_EQ(left, deleted + "Not done as asked: CCMAIL.EXP is not a file and was not deleted\r\n");
}

TEST(Korvel, FailingInterpreterAtStartUpIsReportedUntrapped) {
  KorvelRun run;
  // The deletion of CCMAIL.EXP is the first command, so it meets this error before a trap is
  // installed. The run ends there and does not reach the sample screen that "/P" asks for.
  run.fake.processes.result = ErrorCode::kOutOfMemory;
  std::string out = run.Run("/P");
  EXPECT_NE(out.find("\r\nOut of memory in module KORVEL during start-up\r\n"), std::string::npos);
  EXPECT_EQ(out.find("format of POSTKEEP.INI"), std::string::npos);
}

TEST(Korvel, SyntaxScreenWaitsForOneKeyBeforeItsSecondHalf) {
  KorvelRun run;
  run.fake.console.keys = 1;
  std::string out = run.Run("");
  EXPECT_EQ(run.fake.console.keys_read, 1);
  std::size_t prompt = out.find("Press any key to continue.....\r\n");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_NE(out.find("KORVEL.EXE requires", prompt), std::string::npos);
  EXPECT_EQ(run.fake.console.transcript.find("{clear}"), 0u);
}

TEST(Korvel, EndOfTheRunClosesEveryChannelAndRestoresTheTerminal) {
  KorvelRun run;
  run.fake.files.Put("POSTKEEP.INI", "PONAME = A\r\n");
  run.Run("/ALL");  // ends inside the lookup of POPATH with its file open
  // A strict lookup that finds no POPATH leaves ReadSetting before its CloseChannel, so the file
  // is still open and the end of the run has to close it.
  EXPECT_EQ(run.fake.files.OpenHandles(), 0);
  EXPECT_EQ(run.fake.console.restores, 1);
  EXPECT_EQ(run.fake.console.flushed, run.output().size());
}

TEST(Korvel, BannerIsRedRuleWhiteTextRedRuleThenGrey) {
  KorvelRun run;
  run.Run("/P");
  const std::string rule(80, '\xC4');
  std::string banner_start = "{clear}{colour 4,0}" + rule + "{colour 15,0}\r\n";
  EXPECT_EQ(run.fake.console.transcript.rfind(banner_start, 0), 0u);
  std::string banner_end = "file.\r\n{colour 4,0}" + rule + "{colour 7,0}\r\n";
  EXPECT_NE(run.fake.console.transcript.find(banner_end), std::string::npos);
}

// A record asked for and not written is said last, and is no success to
// a service; one written holds the screen run's end.
TEST(Korvel, ARecordThatCannotBeWrittenIsSaidAndTellsInTheStatus) {
  // A record can fail when it is begun or when it is put in place. Either way the reason lands in
  // record_problem, which turns the status into 74.
  for (const char* failing : {"create", "commit"}) {
    FakePlatform fake;
    Runtime rt{fake.platform};
    fake.platform.command_line = "/P";
    fake.platform.exit_status = true;
    fake.platform.record_path = "/var/log/korvel/run.json";
    (std::string_view(failing) == "create" ? fake.outside.fail_create : fake.outside.fail_commit) =
        "*";
    EXPECT_EQ(Korvel(rt), 74) << failing;
    const std::string& out = fake.console.output;
    const std::string last = "The run's record could not be written: /var/log/korvel/run.json: ";
    EXPECT_NE(out.rfind(last), std::string::npos) << failing;
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    EXPECT_TRUE(fake.outside.files.empty());
  }
  FakePlatform fake;
  Runtime rt{fake.platform};
  fake.platform.command_line = "/P";
  fake.platform.record_path = "run.json";
  EXPECT_EQ(Korvel(rt), 0);
  // Indexing makes an empty entry when the run wrote no such file, and the next check then fails.
  const std::string& record = fake.outside.files["run.json"];
  EXPECT_EQ(record.rfind("{\"format\":\"korvel-run-record\",\"version\":1,", 0), 0u);
  EXPECT_NE(record.find("\"check_run\":false,\"switches\":{\"debug\":false,\"all\":false,"
                        "\"admin_only\":false,\"trash\":false,\"message_log\":false,"
                        "\"current\":false,\"sample\":true,"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("\"stopped\":\"as asked\",\"fell_short\":false,\"exit_status\":0,"
                        "\"exit_status_asked\":false}\n"),
            std::string::npos)
      << record;
}

// One record a night: the path names the run's start.
TEST(RecordPath, NamesTheRunsStart) {
  // The fields are cut from this text by position, so the offset at its end plays no part.
  const char* start = "2027-01-04T02:30:09+01:00";
  struct Row {
    const char* pattern;
    const char* path;
  } rows[] = {
      {"/var/log/korvel/run-%Y-%m-%d.json", "/var/log/korvel/run-2027-01-04.json"},
      {"run-%Y%m%dT%H%M%S.json", "run-20270104T023009.json"},
      {"100%%-%d.json", "100%-04.json"},
      {"run-%j-%.json%", "run-%j-%.json%"},
      {"run.json", "run.json"},
  };
  for (const Row& row : rows) EXPECT_EQ(RecordPath(row.pattern, start), row.path) << row.pattern;
  FakePlatform fake;
  Runtime rt{fake.platform};
  fake.platform.command_line = "/P";
  fake.platform.record_path = "run-%Y-%m-%d.json";
  EXPECT_EQ(Korvel(rt), 0);
  // The name holds the fake clock's date, so Korvel must have expanded the pattern before creating
  // the record.
  EXPECT_EQ(fake.outside.files.count("run-2026-12-23.json"), 1u);
}

}  // namespace
}  // namespace korvel
