// SPDX-License-Identifier: MIT
#include "postoffice/tool_command.h"

#include <gtest/gtest.h>

#include "postoffice/run_tool.h"
#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

TEST(ToolCommand, EveryProgramsCommandAndDisplay) {
  const Settings s = PostOffice();
  const std::string_view specials = kDosSpecials;
  struct Row {
    ToolCommand command;
    std::string_view line, display, name;
  };
  // The last row calls the builder directly with two different tails: the redirection goes into
  // the command but not into the display, and Name follows the display. It also leaves the indent
  // at its default, so its display starts with the program.
  const Row rows[] = {
      {ExportCommand(s, specials),
       "EXPORT MAIN SECRET M:\\CCDATA @NAMES.TMP  DIRECTORY/LL/LR > NUL",
       "  EXPORT MAIN ******** M:\\CCDATA @NAMES.TMP DIRECTORY/LL/LR > NUL",
       "EXPORT @NAMES.TMP DIRECTORY/LL/LR"},
      {ChkstatAllCommand(s, specials), "CHKSTAT MAIN SECRET M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP",
       "  CHKSTAT MAIN ******** M:\\CCDATA MESSAGES/ALL > MESSAGE.TMP", "CHKSTAT MESSAGES/ALL"},
      {ImportCommand(s, specials, "KV_USER.RPT", true),
       "IMPORT MAIN SECRET M:\\CCDATA @KV_USER.RPT > NUL",
       "IMPORT MAIN ******** M:\\CCDATA @KV_USER.RPT", "IMPORT @KV_USER.RPT"},
      {ImportCommand(s, specials, "ADMIN.RPT", false), "IMPORT MAIN SECRET M:\\CCDATA @ADMIN.RPT",
       "IMPORT MAIN ******** M:\\CCDATA @ADMIN.RPT", "IMPORT @ADMIN.RPT"},
      {MakeToolCommand(s, specials, "CHKSTAT", " MESSAGES/MSGLOG/DAYS/10 > MSGLOG.TMP",
                       " MESSAGES/MSGLOG/DAYS/10"),
       "CHKSTAT MAIN SECRET M:\\CCDATA MESSAGES/MSGLOG/DAYS/10 > MSGLOG.TMP",
       "CHKSTAT MAIN ******** M:\\CCDATA MESSAGES/MSGLOG/DAYS/10",
       "CHKSTAT MESSAGES/MSGLOG/DAYS/10"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.command.Command, row.line);
    EXPECT_EQ(row.command.Display, row.display);
    EXPECT_EQ(row.command.Name, row.name);
    // Neither the name nor the path of this post office contains SECRET, so a hit here could come
    // from the password alone.
    EXPECT_EQ(row.command.Display.find("SECRET"), std::string::npos);
  }
}

// The bundled interpreter acts only on redirection and the pipe, as DOS's
// did; cmd.exe also on "&", "^", "%" and the quote.
TEST(ToolCommand, EachSystemRefusesWhatItsInterpreterActsOn) {
  struct Row {
    std::string_view value;
    bool refused_by_dos, refused_by_cmd;
  };
  // Control characters are refused under both sets because the limit of 32 does not depend on the
  // specials. "A B" falls to the one-word rule instead, which " AB" passes since its blank leads.
  // The row with a NUL gives its length, as a plain literal would end at the NUL and test just
  // "A".
  const Row rows[] = {
      {"A>B", true, true},
      {"A<B", true, true},
      {"A|B", true, true},
      {"R&D", false, true},
      {"PO^1", false, true},
      {"5%", false, true},
      {"%PATH%", false, true},
      {"A\"B", false, true},
      {"A\nB", true, true},
      {"A\rB", true, true},
      {"A\tB", true, true},
      {"A\x1a", true, true},
      {std::string_view("A\0B", 3), true, true},
      {"PLAIN-1.X", false, false},
      {"A B", true, true},
      {" AB", false, false},
  };
  for (const Row& row : rows) {
    for (std::string_view specials : {kDosSpecials, kCmdSpecials}) {
      const bool refused = specials == kDosSpecials ? row.refused_by_dos : row.refused_by_cmd;
      // The same value is put into the name, the password and the path in turn, so a check that
      // skipped one of the three settings would show up.
      for (int field = 0; field < 3; ++field) {
        Settings s = PostOffice();
        (field == 0 ? s.PoName : field == 1 ? s.PoPass : s.PoPath) = row.value;
        TestRun run;
        ToolCommand command;
        // A raise inside Do goes to the trap and the assignment does not happen, so a refused
        // command stays empty. That is what the two expectations below tell apart.
        run.rt.Do([&] { command = ExportCommand(s, specials); });
        EXPECT_EQ(command.Command.empty(), refused)
            << row.value << " in field " << field << " with " << specials;
        EXPECT_EQ(run.trap.codes.size(), refused ? 1u : 0u);
      }
    }
  }
}

// "&" passes with the DOS set and is refused with the cmd set; ">" is refused with the DOS set as
// well.
TEST(ToolCommand, TheDaysAndFileNamesAreHeldToTheSameCharacters) {
  EXPECT_EQ(CodeOf([] { RequirePlainValue("10&", kDosSpecials); }), ErrorCode::kNone);
  EXPECT_EQ(CodeOf([] { RequirePlainValue("10&", kCmdSpecials); }),
            ErrorCode::kIllegalFunctionCall);
  EXPECT_EQ(CodeOf([] { RequirePlainValue("10>X", kDosSpecials); }),
            ErrorCode::kIllegalFunctionCall);
}

TEST(ToolCommand, DisplayShowsTheValuesShownFormsAndTheCommandTheValues) {
  Settings s = PostOffice();
  s.PoPath = "M:\\CCDATA=POPASS";
  // Masking follows the flag of the setting, not a search for the password's text: the path is
  // hidden whole, while the name below is shown although it contains SECRET.
  s.Masked.PoPath = true;
  s.PoName = "TOPSECRETMAIN";  // holds the password's text, but came from its own line
  ToolCommand command = ExportCommand(s, kDosSpecials);
  // The first row of stars is the fixed one for the password, the second is the masked path.
  EXPECT_EQ(command.Display,
            "  EXPORT TOPSECRETMAIN ******** ******** @NAMES.TMP DIRECTORY/LL/LR > NUL");
  EXPECT_EQ(command.Command,
            "EXPORT TOPSECRETMAIN SECRET M:\\CCDATA=POPASS @NAMES.TMP  DIRECTORY/LL/LR > NUL");
}

TEST(RunTool, RunsTheLineAfterFlushingTheConsole) {
  TestRun run;
  run.rt.console.PrintText("before");
  std::size_t flushed_at_start = 0;
  // The count is taken while the program runs, so it shows what had been flushed before the start
  // and not merely by the end. "before" has six characters, hence the 6 below.
  run.fake.processes.action = [&](const std::string&) {
    flushed_at_start = run.fake.console.flushed;
    return 3;
  };
  EXPECT_EQ(RunTool(run.rt, "EXPORT A B C"), 3);
  EXPECT_EQ(run.fake.processes.commands, std::vector<std::string>{"EXPORT A B C"});
  EXPECT_EQ(flushed_at_start, 6u);
}

TEST(RunTool, RefusesEmptyAndOverlongLinesAndReportsStartFailures) {
  TestRun run;
  // 124 characters is the longest line that is run; 125 and the empty line are refused before a
  // process starts, which leaves one recorded command.
  run.rt.Do([&] { RunTool(run.rt, std::string(124, 'x')); });
  run.rt.Do([&] { RunTool(run.rt, std::string(125, 'x')); });
  run.rt.Do([&] { RunTool(run.rt, ""); });
  EXPECT_EQ(run.fake.processes.commands.size(), 1u);
  run.fake.processes.result = ErrorCode::kOutOfMemory;
  run.rt.Do([&] { RunTool(run.rt, "CHKSTAT"); });
  // The codes come in the order of the calls: the overlong line, the empty line, then the failed
  // start. The line of 124 adds none.
  EXPECT_EQ(run.trap.codes,
            (std::vector<ErrorCode>{ErrorCode::kIllegalFunctionCall,
                                    ErrorCode::kIllegalFunctionCall, ErrorCode::kOutOfMemory}));
}

}  // namespace
}  // namespace korvel
