#include "postoffice/tool_command.h"

#include <gtest/gtest.h>

#include "postoffice/run_tool.h"
#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

TEST(ToolCommand, EveryProgramsCommandAndDisplay) {
  const Settings s = PostOffice();
  struct Row {
    ToolCommand command;
    std::string_view line, display;
  };
  const Row rows[] = {
      {ExportCommand(s), "EXPORT MAIN SECRET M:\\CCDATA @NAMES.TMP  DIRECTORY/LL/LR > NUL",
       "  EXPORT MAIN ******** M:\\CCDATA @NAMES.TMP DIRECTORY/LL/LR > NUL"},
      {ChkstatAllCommand(s), "CHKSTAT MAIN SECRET M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP",
       "  CHKSTAT MAIN ******** M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP"},
      {ImportCommand(s, "KV_USER.RPT", true), "IMPORT MAIN SECRET M:\\CCDATA @KV_USER.RPT > NUL",
       "IMPORT MAIN ******** M:\\CCDATA @KV_USER.RPT"},
      {ImportCommand(s, "ADMIN.RPT", false), "IMPORT MAIN SECRET M:\\CCDATA @ADMIN.RPT",
       "IMPORT MAIN ******** M:\\CCDATA @ADMIN.RPT"},
      {MakeToolCommand(s, "CHKSTAT", " MESSAGES/MSGLOG/DAYS/10 > MSGLOG.TMP",
                       " MESSAGES/MSGLOG/DAYS/10"),
       "CHKSTAT MAIN SECRET M:\\CCDATA MESSAGES/MSGLOG/DAYS/10 > MSGLOG.TMP",
       "CHKSTAT MAIN ******** M:\\CCDATA MESSAGES/MSGLOG/DAYS/10"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.command.Command, row.line);
    EXPECT_EQ(row.command.Display, row.display);
    EXPECT_EQ(row.command.Display.find("SECRET"), std::string::npos);
  }
}

TEST(ToolCommand, InterpreterAndControlCharactersInAValueRefuseTheCommand) {
  const std::string_view bads[] = {"A>B",  "A<B",    "A|B",   "A&DEL *.*",
                                   "A^B",  "%PATH%", "A\"B",  "A\nB",
                                   "A\rB", "A\tB",   "A\x1a", std::string_view("A\0B", 3)};
  for (std::string_view bad : bads) {
    for (int field = 0; field < 3; ++field) {
      Settings s = PostOffice();
      (field == 0 ? s.PoName : field == 1 ? s.PoPass : s.PoPath) = bad;
      TestRun run;
      ToolCommand command;
      run.rt.Do([&] { command = ExportCommand(s); });
      EXPECT_EQ(command.Command, "") << bad << " in field " << field;
      EXPECT_EQ(run.trap.codes, std::vector<ErrorCode>{ErrorCode::kIllegalFunctionCall});
    }
  }
}

TEST(ToolCommand, DisplayMasksThePasswordWhereAValueHoldsIt) {
  Settings s = PostOffice();
  s.PoPath = "M:\\CCDATA POPASS = SECRET";
  s.PoName = "TOPSECRETMAIN";
  ToolCommand command = ExportCommand(s);
  EXPECT_EQ(command.Display,
            "  EXPORT TOP********MAIN ******** M:\\CCDATA POPASS = ******** @NAMES.TMP "
            "DIRECTORY/LL/LR > NUL");
  EXPECT_NE(command.Command.find("TOPSECRETMAIN SECRET M:\\CCDATA POPASS = SECRET"),
            std::string::npos);
}

TEST(MaskPassword, EveryOccurrenceOfEitherPasswordWhateverItsLength) {
  Settings s;
  s.PoPass = "A";
  s.PoPassInFile = "OLDPW";
  struct Row {
    std::string_view text, shown;
  };
  const Row rows[] = {
      {"", ""},
      {"MAIN", "M********IN"},
      {"XOLDPWY", "X********Y"},
      {"B", "B"},
  };
  for (const Row& row : rows) EXPECT_EQ(MaskPassword(s, row.text), row.shown) << row.text;
  s.PoPass = "SECRET";
  EXPECT_EQ(MaskPassword(s, "SECRETOLDPWSECRET"), std::string(24, '*'));
  s.PoPass = "";
  s.PoPassInFile = "";
  EXPECT_EQ(MaskPassword(s, "SECRET"), "SECRET");
  s.PoPass = "**";
  EXPECT_EQ(MaskPassword(s, "a**b"), "a********b");
}

TEST(RunTool, RunsTheLineAfterFlushingTheConsole) {
  TestRun run;
  run.rt.console.PrintText("before");
  std::size_t flushed_at_start = 0;
  run.fake.processes.action = [&](const std::string&) {
    flushed_at_start = run.fake.console.flushed;
  };
  RunTool(run.rt, "EXPORT A B C");
  EXPECT_EQ(run.fake.processes.commands, std::vector<std::string>{"EXPORT A B C"});
  EXPECT_EQ(flushed_at_start, 6u);
}

TEST(RunTool, RefusesEmptyAndOverlongLinesAndReportsStartFailures) {
  TestRun run;
  run.rt.Do([&] { RunTool(run.rt, std::string(124, 'x')); });
  run.rt.Do([&] { RunTool(run.rt, std::string(125, 'x')); });
  run.rt.Do([&] { RunTool(run.rt, ""); });
  EXPECT_EQ(run.fake.processes.commands.size(), 1u);
  run.fake.processes.result = ErrorCode::kOutOfMemory;
  run.rt.Do([&] { RunTool(run.rt, "CHKSTAT"); });
  EXPECT_EQ(run.trap.codes,
            (std::vector<ErrorCode>{ErrorCode::kIllegalFunctionCall,
                                    ErrorCode::kIllegalFunctionCall, ErrorCode::kOutOfMemory}));
}

}  // namespace
}  // namespace korvel
