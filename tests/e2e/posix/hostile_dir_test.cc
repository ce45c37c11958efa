// SPDX-License-Identifier: MIT
// What the program and the stand-ins do with a working directory or a
// post office that someone else could write: links, pipes, sizes past any
// disk, and a post-office folder spelt in small letters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "listings.h"
#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

RunResult BoundedExampleRun(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> timed{"--kill-after=5", "60", KORVEL_BINARY};
  timed.insert(timed.end(), args.begin(), args.end());
  return Run(dir, "/usr/bin/timeout", timed, "", StandInPath());
}

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Each file the run writes, made a link to a file outside the working
// directory: the outside file keeps its bytes and the link stays a link.
// A linked user text is not mailed.
TEST(Links, NothingIsWrittenThroughALinkNorALinkedFileMailed) {
  for (const char* name :
       {"MESSAGE.TMP", "NAMES.TMP", "MAILBOX.RPT", "ADMIN.RPT", "KV_USER.RPT", "KORVEL.TXT"}) {
    ScratchDir dir;
    CopyExample(dir);
    std::string outside = dir.bin() + "/outside.txt";
    Spit(outside, "a file outside the working directory\r\n");
    std::string link = dir.work() + "/" + name;
    std::remove(link.c_str());
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    RunResult run = BoundedExampleRun(dir, {"/ALL"});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.out;
    EXPECT_EQ(Slurp(outside), "a file outside the working directory\r\n") << name;
    EXPECT_TRUE(IsLink(link)) << name << " is no longer a link";
    EXPECT_EQ(dir.Read("CCDATA/MAILBAG.TXT").find("outside the working"), std::string::npos)
        << name;
  }
}

// A name with a path in the message file is not included: only the
// working directory's own files are mailed.
TEST(Links, TheStandInImportIncludesOnlyFilesOfTheWorkingDirectory) {
  ScratchDir dir;
  CopyExample(dir);
  Spit(dir.bin() + "/secret.txt", "secret\r\n");
  dir.Write("MESSAGE.TMP", Lines({"Message:", "From: Tam Oakhurst", "To: Tam Oakhurst",
                                  "Subject: test", "Contents:", "Include: ../bin/secret.txt",
                                  "Include: " + dir.bin() + "/secret.txt", "Include: KORVEL.TXT"}));
  RunResult run = e2e::Run(dir, std::string(KORVEL_POSTOFFICE_DIR) + "/IMPORT.EXE",
                           {"DUBLIN-PO1", "EXAMPLE", "CCDATA", "@MESSAGE.TMP"});
  EXPECT_EQ(run.status, 0) << run.out;
  std::string bag = dir.Read("CCDATA/MAILBAG.TXT");
  EXPECT_EQ(bag.find("secret"), std::string::npos) << bag;
  EXPECT_NE(bag.find(dir.Read("KORVEL.TXT")), std::string::npos) << bag;
  EXPECT_NE(run.out.find("IMPORT: include file ../bin/secret.txt not found"), std::string::npos)
      << run.out;
}

// The stand-ins open as korvel opens: a pipe is refused at once.
TEST(Pipes, TheStandInsDoNotWaitOnAPipeInTheirPostOffice) {
  for (const char* name : {"POSTOFF.DAT", "MAILBAG.TXT"}) {
    ScratchDir dir;
    CopyExample(dir);
    std::string path = dir.work() + "/CCDATA/" + name;
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    RunResult run = BoundedExampleRun(dir, {"/ALL", "/M"});
    EXPECT_EQ(run.status, 0) << name << " (124: the run hung)\n" << run.out;
  }
}

// Sizes past the 64-bit range are held at its end, never wrapped.
TEST(HugeSizes, TheStandInChkstatHoldsItsSumsAtTheEndOfTheRange) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir.work() + "/CCDATA").c_str(), 0755), 0);
  dir.Write("CCDATA/POSTOFF.DAT",
            Lines({"PONAME=MAIN", "PASSWORD=PW", "USER=A|9223372036854775807|9223372036854775807||",
                   "USER=B|99999999999999999999|1||"}));
  RunResult run = e2e::Run(dir, std::string(KORVEL_POSTOFFICE_DIR) + "/CHKSTAT.EXE",
                           {"MAIN", "PW", "CCDATA", "MESSAGES/ALL"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The columns keep their widths: each shows the end of its number.
  std::size_t subtotal = run.out.find("Subtotal");
  ASSERT_NE(subtotal, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(subtotal, run.out.find("\r\n", subtotal) - subtotal),
            "Subtotal                    0 372036854775807 72036854775807 6854775807")
      << run.out;
}

// KORVEL writes the post-office path in capitals; the stand-ins find the
// folder whatever its case, as Windows and DOS do.
TEST(FolderCase, APostOfficeFolderInSmallLettersIsFound) {
  ScratchDir dir;
  CopyExample(dir);
  ASSERT_EQ(std::rename((dir.work() + "/CCDATA").c_str(), (dir.work() + "/CcData").c_str()), 0);
  RunResult run = BoundedExampleRun(dir, {"/ALL"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("users found to have an oversized mailbox"), std::string::npos) << run.out;
  EXPECT_NE(dir.Read("CcData/MAILBAG.TXT").find("==== To: "), std::string::npos);
  EXPECT_FALSE(dir.Exists("CCDATA"));
}

// korvel named as its own interpreter, directly or through a link, would
// start itself without end: it is an interpreter that cannot be started.
TEST(Chain, KorvelAsItsOwnInterpreterIsNotStarted) {
  ScratchDir dir;
  CopyExample(dir);
  std::string link = dir.bin() + "/command.com";
  ASSERT_EQ(symlink(KORVEL_BINARY, link.c_str()), 0);
  for (const std::string& comspec : {std::string(KORVEL_BINARY), link}) {
    Environment environment = StandInPath();
    environment.emplace_back("COMSPEC", comspec);
    RunResult run = e2e::Run(dir, "/usr/bin/timeout",
                             {"--kill-after=2", "20", KORVEL_BINARY, "/ALL"}, "", environment);
    EXPECT_EQ(run.status, 0) << comspec << " (124: the chain ran on)";
    EXPECT_TRUE(run.out.ends_with("Illegal function call in module KORVEL during start-up\r\n"))
        << run.out;
    EXPECT_FALSE(dir.Exists("CCDATA/MAILBAG.TXT"));
  }
}

// What a killed run left behind is removed by the next, which holds the
// directory's lock: whatever process a name gives, alive or not (a
// process id is reused, another container's is not seen).
TEST(Leftovers, EveryReplacementIsRemovedByTheRunHoldingTheLock) {
  ScratchDir dir;
  CopyExample(dir);
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  std::string stale = ".korvel-" + std::to_string(gone) + "-0.new";
  std::string live = ".korvel-" + std::to_string(getpid()) + "-7.new";
  for (const std::string& name :
       {stale, live, std::string(".korvel-x-1.new"), std::string("KORVEL-1-1.NEW")}) {
    dir.Write(name, "half a report");
  }
  RunResult run = BoundedExampleRun(dir, {"/ALL"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(dir.Exists(stale));
  EXPECT_FALSE(dir.Exists(live));
  EXPECT_TRUE(dir.Exists(".korvel-x-1.new"));
  EXPECT_TRUE(dir.Exists("KORVEL-1-1.NEW"));
}

// korvel run in `dir` with its output on a pseudo-terminal: all it showed
// there by the time it ended.
std::string ShownOnATerminal(const ScratchDir& dir, const std::vector<std::string>& args,
                             const Environment& environment) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
  std::vector<std::string> strings{KORVEL_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables{"PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char previous[4096];
  pid_t child = 0;
  if (getcwd(previous, sizeof previous) == nullptr || chdir(dir.work().c_str()) != 0 ||
      posix_spawn(&child, KORVEL_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) {
    child = 0;
  }
  if (chdir(previous) != 0) child = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  std::string shown;
  fcntl(master, F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool ended = child == 0; !ended && std::chrono::steady_clock::now() < deadline;) {
    ended = waitpid(child, nullptr, WNOHANG) == child;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (child != 0 && kill(child, SIGKILL) == 0) waitpid(child, nullptr, 0);
  close(master);
  return shown;
}

// A mailbox name is data: on a terminal its control bytes show as the
// characters DOS showed for them, so that no sequence in it acts. The
// same run redirected keeps the bytes.
TEST(ControlBytes, DataOnATerminalShowsItsControlBytesAsCharacters) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", kSettings);
  dir.Write("KORVEL.TXT", "Your mailbox is over the limit.\r\n");
  const std::string name = "Annabelxx\x1b]0;ow\x07\x1b[2J";  // cut at 20: two users fit
  dir.WriteListing("MESSAGE.TMP", SizeListing(SizeRow(name, "2500000")));
  dir.Write("NAMES.TMP", Lines({"Name: " + name + "a", "Name: " + name + "b"}));
  Environment environment{{"COMSPEC", FakeComspec(dir, false)}};
  std::string shown = ShownOnATerminal(dir, {"/ALL"}, environment);
  EXPECT_NE(shown.find("Annabelxx\u2190]0;ow\x07\u2190[2J"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(shown.find("\x1b[2J\x07"), std::string::npos);

  RunResult run = RunKorvel(dir, {"/ALL"}, "", environment);
  EXPECT_NE(run.out.find(name), std::string::npos);
}

}  // namespace
}  // namespace korvel::e2e
