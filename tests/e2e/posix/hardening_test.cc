// SPDX-License-Identifier: MIT
// What the program does with conditions that a POSIX machine hands it:
// files that differ only in case, a full disk, pipes in place of files,
// closed descriptors, a signal during the key wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "listings.h"
#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

TEST(OneFilePerName, EmptyFileBesideTheRealOneIsTheOneProbedAndDeleted) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", "");
  dir.Write("postkeep.ini", kSettings);
  RunResult run = LoggedRun(dir, {"/ALL"});
  EXPECT_NE(run.out.find("POSTKEEP.INI does not exist."), std::string::npos);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{".korvel.lock", "postkeep.ini"}));
  EXPECT_EQ(dir.Read("postkeep.ini"), kSettings);

  ScratchDir texts;
  texts.Write("POSTKEEP.INI", kSettings);
  texts.Write("KORVEL.TXT", "");
  texts.Write("korvel.txt", "the administrator's text");
  texts.Write("TRASH.TXT", "");
  texts.Write("Trash.txt", "the administrator's trash text");
  texts.WriteListing("trashLOG.TMP", Replaced(MsgLogListing("Merriman, Pat", "3"), "----\r\n", ""));
  run = LoggedRun(texts, {"/ALL", "/T"});
  EXPECT_NE(run.out.find("KORVEL.TXT does not exist."), std::string::npos);
  EXPECT_NE(run.out.find("Trash.txt does not exist."), std::string::npos);
  EXPECT_FALSE(texts.Exists("KORVEL.TXT"));
  EXPECT_FALSE(texts.Exists("TRASH.TXT"));
  EXPECT_EQ(texts.Read("korvel.txt"), "the administrator's text");
  EXPECT_EQ(texts.Read("Trash.txt"), "the administrator's trash text");
}

// The bundled interpreter, like DOS's, gives "&", "^", "%" and the quote
// no meaning: values holding them run as written.
TEST(PlainCharacters, ValuesTheBundledInterpreterGivesNoMeaningRunAsWritten) {
  ScratchDir dir;
  std::string settings = Replaced(kSettings, "POPASS = Topsecret", "POPASS = R&D\"1");
  settings = Replaced(settings, "PONAME = Main", "PONAME = PO^1");
  settings = Replaced(settings, "MSGLOGDAYS = 10", "MSGLOGDAYS = 5%");
  dir.Write("POSTKEEP.INI", settings);
  dir.Write("msglog.txt", "Please tidy your message log.\r\n");
  dir.WriteListing("MSGLOG.TMP", MsgLogListing("Merriman, Pat", "3"));
  RunResult run = LoggedRun(dir, {"/M"});
  EXPECT_NE(CommandLog(dir).find("CHKSTAT PO^1 R&D\"1 M:\\CCDATA MESSAGES/MSGLOG/DAYS/5% > "
                                 "MSGLOG.TMP\n"),
            std::string::npos)
      << CommandLog(dir);
  EXPECT_NE(CommandLog(dir).find("IMPORT PO^1 R&D\"1 M:\\CCDATA @UMSGLOG.RPT > NUL\n"),
            std::string::npos);
  EXPECT_EQ(run.out.find("R&D"), std::string::npos) << run.out;
}

// A small tmpfs over the working directory, filled up once the run's
// inputs are in place. Needs root; the test is skipped otherwise.
class FullDisk {
 public:
  explicit FullDisk(const std::string& directory) : directory_(directory) {
    mounted_ =
        geteuid() == 0 && mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
  }
  ~FullDisk() {
    if (mounted_) umount(directory_.c_str());
  }
  bool mounted() const { return mounted_; }
  void Fill() const {
    std::string command = "dd if=/dev/zero of='" + directory_ + "/FILLER' bs=1k 2>/dev/null";
    if (std::system(command.c_str()) == 0) ADD_FAILURE() << "the disk did not fill";
  }

 private:
  std::string directory_;
  bool mounted_ = false;
};

TEST(FullDiskRun, ReportsKeepTheirLastContentAndNothingUnwrittenIsSent) {
  ScratchDir dir;
  FullDisk disk(dir.work());
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  dir.Write("POSTKEEP.INI", kSettings);
  dir.Write("KORVEL.TXT", "Your mailbox is over the limit.\r\n");
  // The listing stands there before the disk fills, so that the run's
  // CHKSTAT can write it again in the room it leaves.
  dir.Write("MESSAGE.TMP", SizeListing(SizeRow("Merriman, Pat", "2500000")));
  dir.WriteListing("MESSAGE.TMP", SizeListing(SizeRow("Merriman, Pat", "2500000")));
  dir.Write("MAILBOX.RPT", "last run's report");
  dir.Write("ADMIN.RPT", "last run's admin report");
  disk.Fill();
  RunResult run = LoggedRun(dir, {"/ALL"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.Read("MAILBOX.RPT"), "last run's report");
  EXPECT_EQ(dir.Read("ADMIN.RPT"), "last run's admin report");
  EXPECT_FALSE(dir.Exists("KV_USER.RPT"));
  EXPECT_EQ(CommandLog(dir).find("IMPORT"), std::string::npos) << CommandLog(dir);
  EXPECT_TRUE(
      run.out.ends_with("Could not be written, left as they were and not sent: "
                        "KV_USER.RPT MAILBOX.RPT ADMIN.RPT\r\n"))
      << run.out;
  std::vector<std::string> left = dir.List();
  for (const std::string& name : left) {
    if (name != ".korvel.lock") {
      EXPECT_NE(name[0], '.') << name << " was left behind";
    }
  }
}

RunResult Bounded(const ScratchDir& dir, const std::string& program,
                  const std::vector<std::string>& args, const Environment& environment,
                  const std::vector<int>& closed = {}) {
  std::vector<std::string> timed{"--kill-after=5", "60", program};
  timed.insert(timed.end(), args.begin(), args.end());
  return Run(dir, "/usr/bin/timeout", timed, "", environment, closed);
}

TEST(NoHang, PipeInPlaceOfAnyFileFailsAsADirectoryWould) {
  for (const char* name : {"POSTKEEP.INI", "KORVEL.TXT", "NAMES.TMP", "MESSAGE.TMP", "MAILBOX.RPT",
                           "ADMIN.RPT", "MSGLOG.TMP", "msglog.txt"}) {
    ScratchDir dir;
    CopyExample(dir);
    std::string path = dir.work() + "/" + name;
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    RunResult run = Bounded(dir, KORVEL_BINARY, {"/ALL", "/M"}, StandInPath());
    EXPECT_EQ(run.status, 0) << name << " (124: the run hung)\n" << run.out;
  }
}

TEST(ClosedDescriptors, ListingsAndReportsAreThoseOfAnOrdinaryRun) {
  ScratchDir ordinary;
  CopyExample(ordinary);
  RunKorvel(ordinary, {"/ALL", "/M", "/T"}, "", StandInPath());
  for (const std::vector<int>& closed : {std::vector<int>{1}, {0, 1}, {0, 1, 2}}) {
    ScratchDir dir;
    CopyExample(dir);
    RunResult run = Bounded(dir, KORVEL_BINARY, {"/ALL", "/M", "/T"}, StandInPath(), closed);
    EXPECT_EQ(run.status, 0);
    for (const char* file : {"MESSAGE.TMP", "MSGLOG.TMP", "TRASHLOG.TMP", "NAMES.TMP",
                             "MAILBOX.RPT", "MSGLOG.RPT", "TRASHLOG.RPT", "ADMIN.RPT"}) {
      EXPECT_EQ(dir.Read(file), ordinary.Read(file)) << file << " with " << closed.size();
      EXPECT_NE(dir.Read(file), "") << file;
    }
  }
}

TEST(Interpreter, ManyStarsBesideALongNameMatchAtOnce) {
  ScratchDir dir;
  dir.Write(std::string(200, 'a') + ".X", "kept");
  dir.Write("XB.X", "deleted");
  RunResult run = Bounded(dir, KORVEL_CMD_BINARY, {"/C", "DEL ********b.X"}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.List(), std::vector<std::string>{std::string(200, 'a') + ".X"});
}

// korvel on a pseudo-terminal, waiting for its key on the syntax screen.
class KeyWaitOnATerminal {
 public:
  KeyWaitOnATerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave_, fd);
    char program[] = KORVEL_BINARY;
    char* argv[] = {program, nullptr};
    char path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path, nullptr};
    // A process group of its own in this session, as a shell starts a job:
    // the system stops a group only while it is not orphaned.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    started_ = posix_spawn(&child_, program, &actions, &attributes, argv, envp) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~KeyWaitOnATerminal() {
    if (started_ && !reaped_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  // Reads what the program shows until the prompt stands there, and the
  // terminal is in the key wait's raw mode.
  bool WaitForPrompt() {
    if (!started_) return false;
    std::string shown;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
      if (shown.find("Press any key to continue.....") != std::string::npos && !Echoes()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool Echoes() const {
    struct termios mode;
    return tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }
  int EndWith(int signal_number) {
    kill(child_, signal_number);
    int status = 0;
    waitpid(child_, &status, 0);
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  // Stops the program, as Ctrl-Z in the shell does; true once it stands.
  bool Stop() {
    kill(child_, SIGTSTP);
    int status = 0;
    return Await(WUNTRACED, status) && WIFSTOPPED(status);
  }
  // The shell takes its terminal back for its own prompt, as it does for
  // every stopped job.
  void ShellTakesTheTerminal() {
    struct termios mode;
    if (tcgetattr(slave_, &mode) != 0) return;
    mode.c_lflag |= ICANON | ECHO | ISIG;
    tcsetattr(slave_, TCSANOW, &mode);
  }
  // Continues it, as fg does; true once the key wait's mode is back.
  bool Continue() {
    kill(child_, SIGCONT);
    for (int tries = 0; tries < 2000 && Echoes(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !Echoes();
  }
  // Presses one key; the exit status once the program has ended, -1 when
  // it did not end.
  int PressKey() {
    if (write(master_, "x", 1) != 1) return -1;
    int status = 0;
    if (!Await(0, status)) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Waits up to 20 seconds for the change `options` asks waitpid for.
  bool Await(int options, int& status) {
    for (int tries = 0; tries < 2000; ++tries) {
      if (waitpid(child_, &status, options | WNOHANG) == child_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t child_ = 0;
  bool started_ = false, reaped_ = false;
};

TEST(KeyWait, EverySignalThatEndsTheRunRestoresTheTerminal) {
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core file
  for (int signal_number :
       {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU}) {
    KeyWaitOnATerminal terminal;
    ASSERT_TRUE(terminal.WaitForPrompt()) << "signal " << signal_number;
    EXPECT_EQ(terminal.EndWith(signal_number), signal_number);
    EXPECT_TRUE(terminal.Echoes()) << "signal " << signal_number << " left the terminal raw";
  }
}

// Stopped at the key wait, the terminal is the shell's again; continued,
// one key ends the wait, as before.
TEST(KeyWait, StoppedAndContinuedTheWaitTakesOneKeyAgain) {
  KeyWaitOnATerminal terminal;
  ASSERT_TRUE(terminal.WaitForPrompt());
  ASSERT_TRUE(terminal.Stop());
  EXPECT_TRUE(terminal.Echoes()) << "stopped with the terminal left raw";
  terminal.ShellTakesTheTerminal();
  EXPECT_TRUE(terminal.Continue()) << "continued without the key wait's mode";
  EXPECT_EQ(terminal.PressKey(), 0);
  EXPECT_TRUE(terminal.Echoes());
}

}  // namespace
}  // namespace korvel::e2e
