// SPDX-License-Identifier: MIT
// The bundled command interpreter on its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

RunResult Cmd(const ScratchDir& dir, const std::string& line) {
  return Run(dir, KORVEL_CMD_BINARY, {"/C", line});
}

// A listing that could not be written whole is no listing: the stand-in
// says so by its exit status, which the interpreter passes on.
TEST(StandInChkstat, ExitsWithAnErrorWhenItsListingCannotBeWritten) {
  ScratchDir dir;
  CopyExample(dir);
  const std::string chkstat = std::string(KORVEL_POSTOFFICE_DIR) + "/CHKSTAT.EXE";
  const std::string args = " DUBLIN-PO1 EXAMPLE CCDATA MESSAGES/ALL";
  const std::string in_work = "cd '" + dir.work() + "' && '" + chkstat + "'" + args;
  EXPECT_EQ(std::system((in_work + " > /dev/null").c_str()), 0);
  // Every write to /dev/full fails for want of space, so the same command that just succeeded must
  // now report failure.
  EXPECT_NE(std::system((in_work + " > /dev/full").c_str()), 0);
}

TEST(CommandInterpreter, IfExistRunsTheCommandOnlyWhenAFileMatches) {
  ScratchDir dir;
  dir.Write("ccmail.exp", "x");
  Cmd(dir, "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL");
  EXPECT_FALSE(dir.Exists("ccmail.exp"));
  // The file is gone by now. A DEL that ran anyway would print "File not found", so empty output
  // shows it was skipped.
  RunResult again = Cmd(dir, "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP");
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.status, 0);
}

TEST(CommandInterpreter, DelMatchesWildcardsWithoutRegardToCase) {
  ScratchDir dir;
  for (const char* name : {"a.tmp", "B.TMP", "c.txt", "abc", ".hidden.tmp"}) dir.Write(name, "x");
  Cmd(dir, "del *.TMP");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{".hidden.tmp", "abc", "c.txt"}));
  Cmd(dir, "DEL a?c");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{".hidden.tmp", "c.txt"}));
  EXPECT_EQ(Cmd(dir, "DEL NOTHING.TXT").out, "File not found\r\n");
}

TEST(CommandInterpreter, RedirectionCreatesInCapitalsOrFindsTheFile) {
  ScratchDir dir;
  dir.WriteScript("SAY.COM", "echo \"said $*\"\n");
  Cmd(dir, "SAY hello  there > listing.tmp");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"LISTING.TMP"});
  EXPECT_EQ(dir.Read("LISTING.TMP"), "said hello there\n");

  dir.Write("old.tmp", "old old old old");
  // The new text is shorter than the old, so a file found but not truncated would still show its
  // old tail.
  Cmd(dir, "SAY new > OLD.TMP");
  EXPECT_EQ(dir.Read("old.tmp"), "said new\n");
  EXPECT_FALSE(dir.Exists("OLD.TMP"));
}

TEST(CommandInterpreter, RedirectionToNulDiscardsOutput) {
  ScratchDir dir;
  dir.WriteScript("SAY.COM", "echo said\n");
  RunResult run = Cmd(dir, "SAY > nul");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(dir.List().empty());
}

TEST(CommandInterpreter, FindsProgramsAsDosDoes) {
  ScratchDir dir;
  dir.WriteScript("chkstat.exe", "echo path exe\n");
  dir.WriteScript("CHKSTAT.COM", "echo path com\n");
  dir.WriteScript("IMPORT.BAT", "echo path bat\n");
  // A name with a slash is taken as a path, which puts this script in the working directory; those
  // above land in bin.
  dir.WriteScript(dir.work() + "/chkstat.exe", "echo here exe\n");
  dir.Write("EXPORT.COM", "not executable");
  dir.WriteScript("EXPORT.EXE", "echo path export\n");

  EXPECT_EQ(Cmd(dir, "CHKSTAT").out, "here exe\n") << "the working directory comes first";
  EXPECT_EQ(Cmd(dir, "import").out, "path bat\n");
  EXPECT_EQ(Cmd(dir, "EXPORT").out, "path export\n") << "only executable files count";
  // The working directory holds only chkstat.exe, so the search must pass it by and go on to the
  // PATH.
  EXPECT_EQ(Cmd(dir, "CHKSTAT.COM").out, "path com\n") << "a named extension is looked for alone";
}

TEST(CommandInterpreter, PassesArgumentsSplitAtBlanksAndNeverToAShell) {
  ScratchDir dir;
  dir.WriteScript("ARGS.COM", "for a in \"$@\"; do echo \"[$a]\"; done\n");
  // A shell would run the two touch commands and leave x or y behind, which the empty directory
  // below rules out.
  RunResult run = Cmd(dir, "ARGS one  $(touch x) ; `touch y` 'q'");
  EXPECT_EQ(run.out, "[one]\n[$(touch]\n[x)]\n[;]\n[`touch]\n[y`]\n['q']\n");
  EXPECT_TRUE(dir.List().empty());
}

TEST(CommandInterpreter, UnknownProgramIsABadCommand) {
  ScratchDir dir;
  RunResult run = Cmd(dir, "NOSUCHPROGRAM a b > OUT.TMP");
  EXPECT_EQ(run.err, "Bad command or file name\r\n");
  EXPECT_EQ(dir.Read("OUT.TMP"), "");
  EXPECT_NE(run.status, 0);
}

TEST(CommandInterpreter, AnswersHelpAndVersionAsALinuxProgramDoes) {
  ScratchDir dir;
  RunResult help = e2e::Run(dir, KORVEL_CMD_BINARY, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: korvel-cmd /C command-line\n")) << help.out;
  RunResult version = e2e::Run(dir, KORVEL_CMD_BINARY, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("korvel-cmd 2.")) << version.out;
  // As a command line's program, "--help" is no option of the interpreter.
  RunResult line = e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "--help"});
  EXPECT_EQ(line.err, "Bad command or file name\r\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvel::e2e
