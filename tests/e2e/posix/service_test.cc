// SPDX-License-Identifier: MIT
// What a run under a scheduler asks through the environment: an exit
// status that tells, text for a log, a summary line; and the lock that
// keeps two runs out of one directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "listings.h"
#include "platform/cp437.h"
#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

Environment With(Environment environment, const Environment& more) {
  environment.insert(environment.end(), more.begin(), more.end());
  return environment;
}

// Holds the directory as another run does, or as a file server holds it
// for a Windows run on a shared folder: a POSIX lock on the first byte of
// its lock file.
class HeldDirectory {
 public:
  explicit HeldDirectory(const ScratchDir& dir) : HeldDirectory(dir, F_WRLCK) {}
  // `kind`: F_RDLCK, as anyone who can read the file can take.
  HeldDirectory(const ScratchDir& dir, short kind)
      : fd_(open((dir.work() + "/.korvel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    struct flock byte = {};
    byte.l_type = kind;
    byte.l_whence = SEEK_SET;
    byte.l_len = 1;
    if (fd_ >= 0) fcntl(fd_, F_SETLK, &byte);
  }
  ~HeldDirectory() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
};

struct StatusCase {
  const char* name;
  void (*set_up)(const ScratchDir&);
  Environment environment;
  int status;
};

void Nothing(const ScratchDir&) {}
void NoSettings(const ScratchDir& dir) { std::remove((dir.work() + "/POSTKEEP.INI").c_str()); }
void NoPath(const ScratchDir& dir) {
  dir.Write("POSTKEEP.INI", Replaced(dir.Read("POSTKEEP.INI"), "POPATH      = CCDATA\r\n", ""));
}
void NoTrashDays(const ScratchDir& dir) {
  dir.Write("POSTKEEP.INI",
            Replaced(dir.Read("POSTKEEP.INI"), "Trashdays        = 10", "Trashdays = 0"));
}
void ReadOnlyReport(const ScratchDir& dir) {
  dir.Write("MAILBOX.RPT", "last run's");
  dir.MakeReadOnly("MAILBOX.RPT");
}

TEST(ExitStatus, TellsHowTheRunEndedOnlyWhenAskedFor) {
  const StatusCase cases[] = {
      {"all done", Nothing, StandInPath(), 0},
      {"no POSTKEEP.INI", NoSettings, StandInPath(), 78},
      {"no POPATH", NoPath, StandInPath(), 78},
      {"a check asked for whose days are 0", NoTrashDays, StandInPath(), 78},
      {"no CHKSTAT on the PATH", Nothing, {}, 69},
      {"a report not written", ReadOnlyReport, StandInPath(), 74},
  };
  for (const StatusCase& c : cases) {
    for (bool asked : {false, true}) {
      ScratchDir dir;
      CopyExample(dir);
      c.set_up(dir);
      Environment environment = c.environment;
      if (asked) environment.emplace_back("KORVEL_STATUS", "1");
      RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "", environment);
      EXPECT_EQ(run.status, asked ? c.status : 0) << c.name << (asked ? " asked" : "");
    }
  }
}

TEST(Lock, ASecondRunInTheDirectoryStopsAtOnceAndTouchesNothing) {
  ScratchDir dir;
  CopyExample(dir);
  dir.Write("CCMAIL.EXP", "the first run's export");
  dir.Write(".korvel.lock", "");  // the first run's
  ASSERT_EQ(chmod((dir.work() + "/.korvel.lock").c_str(), 0600), 0);
  std::vector<std::string> before = dir.List();
  RunResult run;
  {
    HeldDirectory first(dir);
    run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "",
                    With(StandInPath(), {{"KORVEL_STATUS", "1"}, {"COMSPEC", FakeComspec(dir)}}));
  }
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.out, Banner() + "\r\n" +
                         Lines({"KORVEL is already running in this directory: this run "
                                "stops here."}));
  EXPECT_EQ(CommandLog(dir), "");
  EXPECT_EQ(dir.List(), before);
  // Without the status asked for, the same, but 0; once the first run has
  // ended, the next runs as usual.
  run = RunKorvel(dir, {"/ALL"}, "", StandInPath());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("users found to have an oversized mailbox"), std::string::npos);
  EXPECT_FALSE(dir.Exists("CCMAIL.EXP"));
}

// The lock is on a file no run replaces: a settings file replaced whole
// during a run (sed -i, an editor) lets no second run in.
TEST(Lock, ASettingsFileReplacedDuringARunLetsNoSecondRunIn) {
  ScratchDir dir;
  CopyExample(dir);
  HeldDirectory first(dir);
  dir.Write("POSTKEEP.new", dir.Read("POSTKEEP.INI"));
  ASSERT_EQ(rename((dir.work() + "/POSTKEEP.new").c_str(), (dir.work() + "/POSTKEEP.INI").c_str()),
            0);
  RunResult run =
      RunKorvel(dir, {"/ALL"}, "",
                With(StandInPath(), {{"KORVEL_STATUS", "1"}, {"KORVEL_SUMMARY", "stderr"}}));
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.err,
            "KORVEL: no check; 0 user warning(s), 0 administrators' report(s) sent; "
            "not run: another run works in this directory\n");
}

// A lock that cannot be had for another reason than another run's holding
// it is said, on the console and in the summary, and the run goes on.
TEST(Lock, ALockThatCannotBeHadIsSaidAndTheRunGoesOn) {
  ScratchDir dir;
  CopyExample(dir);
  ASSERT_EQ(mkdir((dir.work() + "/.korvel.lock").c_str(), 0755), 0);
  RunResult run =
      RunKorvel(dir, {"/ALL"}, "",
                With(StandInPath(), {{"KORVEL_STATUS", "1"}, {"KORVEL_SUMMARY", "stderr"}}));
  EXPECT_EQ(run.status, 69);
  EXPECT_NE(run.out.find("\r\nThe working directory could not be locked (.korvel.lock: Is a "
                         "directory).\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("users found to have an oversized mailbox"), std::string::npos);
  EXPECT_NE(run.err.find("Not done as asked: the working directory could not be locked"),
            std::string::npos)
      << run.err;
}

// Why, not only that: what a post-office program says on its standard
// error still reaches korvel's, and stands in the record beside what it
// did not do.
TEST(Record, WhatAProgramSaidStandsBesideWhatItDidNotDo) {
  ScratchDir dir;
  CopyExample(dir);
  dir.WriteScript("CHKSTAT.EXE",
                  "echo 'CHKSTAT: the mailbox of bob cannot be read: Permission denied' >&2\n"
                  "printf 'CHKSTAT: \\033[2J\\n' >&2\nexit 1\n");
  const std::string record = dir.work() + "/../run.json";
  RunResult run =
      RunKorvel(dir, {"/ALL"}, "",
                {{"PATH", dir.bin() + ":" + std::string(KORVEL_POSTOFFICE_DIR) + ":/usr/bin:/bin"},
                 {"KORVEL_RECORD", record}});
  EXPECT_EQ(run.err,
            "CHKSTAT: the mailbox of bob cannot be read: Permission denied\nCHKSTAT: \033[2J\n");
  std::FILE* file = std::fopen(record.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  EXPECT_NE(text.find("{\"what\":\"CHKSTAT MESSAGES/ALL exited with status 1\",\"times\":1,"
                      "\"said\":[\"CHKSTAT: the mailbox of bob cannot be read: Permission "
                      "denied\",\"CHKSTAT: \\u001b[2J\"]}"),
            std::string::npos)
      << text;
}

// The lock file is its user's alone: one that others could open is put out
// of their reach, and one of another user's, or held though others could
// hold it, is refused, named, and the run goes on; no one stops every run
// by holding a shared lock on it.
TEST(Lock, NoOtherUserCanHoldTheDirectory) {
  const std::string lock = "/.korvel.lock";
  auto mode = [](const ScratchDir& dir) {
    struct stat info;
    return stat((dir.work() + "/.korvel.lock").c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  {
    ScratchDir dir;
    CopyExample(dir);
    RunResult run = RunKorvel(dir, {"/ALL"}, "", StandInPath());
    EXPECT_EQ(mode(dir), 0600u);
    dir.Write(".korvel.lock", "");
    ASSERT_EQ(chmod((dir.work() + lock).c_str(), 0644), 0);
    run = RunKorvel(dir, {"/ALL"}, "", With(StandInPath(), {{"KORVEL_STATUS", "1"}}));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(mode(dir), 0600u) << "an earlier version's 0644 file replaced";
  }
  {
    ScratchDir dir;
    CopyExample(dir);
    dir.Write(".korvel.lock", "");
    ASSERT_EQ(chmod((dir.work() + lock).c_str(), 0644), 0);
    HeldDirectory other(dir, F_RDLCK);
    RunResult run = RunKorvel(dir, {"/ALL"}, "", With(StandInPath(), {{"KORVEL_STATUS", "1"}}));
    EXPECT_EQ(run.status, 69);
    EXPECT_NE(run.out.find("The working directory could not be locked (.korvel.lock is held, and "
                           "others may open it (mode 0644): refused; remove it when no run works "
                           "here)."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("users found to have an oversized mailbox"), std::string::npos);
  }
  if (geteuid() != 0) return;  // another user's file takes root to make
  ScratchDir dir;
  CopyExample(dir);
  dir.Write(".korvel.lock", "");
  ASSERT_EQ(chown((dir.work() + lock).c_str(), 4321, 4321), 0);
  RunResult run = RunKorvel(dir, {"/ALL"}, "", With(StandInPath(), {{"KORVEL_STATUS", "1"}}));
  EXPECT_EQ(run.status, 69);
  EXPECT_NE(run.out.find("(.korvel.lock belongs to uid 4321, not to the user korvel runs as: "
                         "refused; remove it)"),
            std::string::npos)
      << run.out;
}

// Redirected, with KORVEL_CONSOLE=utf8, the output is the terminal's text
// with LF line ends: what a journal or cron's mail shows as it is. What
// the post-office programs write themselves passes as they write it.
TEST(TextOutput, RedirectedOutputIsUtf8WithLineFeeds) {
  ScratchDir plain, text;
  CopyExample(plain);
  CopyExample(text);
  RunResult bytes = RunKorvel(plain, {"/ALL", "/M", "/T"}, "", StandInPath());
  RunResult utf8 =
      RunKorvel(text, {"/ALL", "/M", "/T"}, "", With(StandInPath(), {{"KORVEL_CONSOLE", "utf8"}}));
  const std::string import_line = "IMPORT 5.0: message from Veldrane delivered to 2 recipient(s)";
  EXPECT_EQ(utf8.out, Replaced(ReplacedAll(Cp437ToScreenUtf8(bytes.out), "\r\n", "\n"),
                               import_line + "\n", import_line + "\r\n"));
  EXPECT_EQ(utf8.out.find('\r'), utf8.out.find(import_line) + import_line.size());
  EXPECT_NE(utf8.out.find("\u2500\u2500\u2500"), std::string::npos) << "the banner's rule";
  for (const char* name : {"MAILBOX.RPT", "ADMIN.RPT", "CCDATA/MAILBAG.TXT"}) {
    EXPECT_EQ(text.Read(name), plain.Read(name)) << name << ": files keep their bytes";
  }
}

TEST(Summary, OneLineOnStandardErrorSaysWhatTheRunDid) {
  ScratchDir dir;
  CopyExample(dir);
  RunResult run =
      RunKorvel(dir, {"/ALL", "/M", "/T"}, "", With(StandInPath(), {{"KORVEL_SUMMARY", "stderr"}}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "KORVEL: mailbox size, Message Log and Trash checks; 5 user warning(s), "
            "3 administrators' report(s) sent\n");

  ScratchDir short_run;
  CopyExample(short_run);
  run = RunKorvel(short_run, {"/ALL"}, "", {{"KORVEL_SUMMARY", "stderr"}});
  // korvel-cmd's "Bad command or file name" stands on standard error first.
  EXPECT_TRUE(run.err.ends_with(
      "\r\nKORVEL: mailbox size check; 0 user warning(s), 0 administrators' report(s) sent; "
      "Not done as asked: EXPORT @NAMES.TMP DIRECTORY/LL/LR exited with status 1; "
      "CHKSTAT MESSAGES/ALL exited with status 1; mailbox size check: MESSAGE.TMP holds no "
      "header line\n"))
      << run.err;
}

}  // namespace
}  // namespace korvel::e2e
