// SPDX-License-Identifier: MIT
// What only Windows has: its own cmd.exe as COMSPEC, a raw command line,
// missing standard handles, and korvel-cmd starting programs and batch
// files as Windows does.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "listings.h"
#include "scratch_dir.h"

namespace korvel::e2e {
namespace {

std::string SystemInterpreter() {
  char path[MAX_PATH];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  return std::string(path, length) + "\\cmd.exe";
}

Environment WithInterpreter(const std::string& interpreter) {
  Environment environment = StandInPath();
  if (!interpreter.empty()) environment.emplace_back("COMSPEC", interpreter);
  return environment;
}

TEST(SystemInterpreter, ExampleRunsAsThroughTheBundledOne) {
  ScratchDir bundled, system;
  CopyExample(bundled);
  CopyExample(system);
  RunResult expected = RunKorvel(bundled, {"/ALL", "/M", "/T"}, "", WithInterpreter(""));
  RunResult run = RunKorvel(system, {"/ALL", "/M", "/T"}, "", WithInterpreter(SystemInterpreter()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected.out);
  EXPECT_NE(run.out.find("IMPORT 5.0: message from Veldrane delivered to 2 recipient(s)"),
            std::string::npos);
  for (const char* name : {"CCDATA/MAILBAG.TXT", "MAILBOX.RPT", "MSGLOG.RPT", "TRASHLOG.RPT",
                           "ADMIN.RPT", "KV_USER.RPT", "UMSGLOG.RPT", "TRSHLOG.RPT", "NAMES.TMP",
                           "MESSAGE.TMP", "MSGLOG.TMP", "TRASHLOG.TMP"}) {
    EXPECT_EQ(system.Read(name), bundled.Read(name)) << name;
    EXPECT_NE(system.Read(name), "") << name;
  }
  // cmd.exe creates a redirection's file as the line spells it; the bundled
  // interpreter in capitals, as DOS did. The names still stand for one file.
  EXPECT_NE(bundled.List(), system.List());
}

TEST(SystemInterpreter, UnknownProgramIsReportedInItsOwnWords) {
  ScratchDir dir;
  RunResult bundled = e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "NOSUCH MAIN"});
  EXPECT_EQ(bundled.err, "Bad command or file name\r\n");
  EXPECT_EQ(bundled.status, 1);
  RunResult system = e2e::Run(dir, SystemInterpreter(), {"/C", "NOSUCH MAIN"});
  EXPECT_NE(system.err.find("NOSUCH"), std::string::npos) << "cmd.exe words it otherwise";
  EXPECT_NE(system.status, 0);
}

// The quotes reach the password as typed, as DOS passed them (the C
// runtime's arguments would have dropped them and run EXPORT with GUESS);
// a quote goes onto no command line, so no post-office program runs.
TEST(CommandLine, TailIsReadAsTypedQuotesIncluded) {
  ScratchDir dir;
  dir.Write("POSTKEEP.INI", kSettings);
  dir.Write("KORVEL.TXT", "Please tidy your mailbox.\r\n");
  RunResult run = LoggedRun(dir, {"/ALL", "/W\"Guess\""});
  EXPECT_EQ(run.out.find("GUESS"), std::string::npos) << "the password was shown";
  EXPECT_EQ(CommandLog(dir), "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n");
}

// cmd.exe takes "&" for a second command, "%" for a variable, "^" for an
// escape and a quote for the start of a text that hides the line's own
// redirection: a setting holding one runs nothing through it.
TEST(SystemInterpreter, SettingThatWouldAddACommandRunsNothing) {
  for (std::string name :
       {"Main&DEL KORVEL.TXT", "Main^&DEL KORVEL.TXT", "%PONAME%", "\"Main&DEL KORVEL.TXT"}) {
    ScratchDir dir;
    std::string settings = kSettings;
    settings.replace(settings.find("Main"), 4, name);
    dir.Write("POSTKEEP.INI", settings);
    dir.Write("KORVEL.TXT", "Please tidy your mailbox.\r\n");
    RunKorvel(dir, {"/ALL", "/M", "/T"}, "", {{"COMSPEC", FakeComspec(dir, true)}});
    EXPECT_TRUE(dir.Exists("KORVEL.TXT")) << name;
    EXPECT_EQ(CommandLog(dir), "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL\n") << name;
  }
}

// A scheduler may start a program without standard handles: each missing
// one becomes the NUL device, and every listing still reaches its file.
TEST(MissingStandardHandles, ListingsAndReportsAreThoseOfAnOrdinaryRun) {
  ScratchDir ordinary;
  CopyExample(ordinary);
  RunKorvel(ordinary, {"/ALL", "/M", "/T"}, "", StandInPath());
  for (const std::vector<int>& closed : {std::vector<int>{1}, {0, 1, 2}}) {
    for (const std::string& interpreter : {std::string(), SystemInterpreter()}) {
      ScratchDir dir;
      CopyExample(dir);
      RunResult run = e2e::Run(dir, KORVEL_BINARY, {"/ALL", "/M", "/T"}, "",
                               WithInterpreter(interpreter), closed);
      EXPECT_EQ(run.status, 0);
      for (const char* file :
           {"MESSAGE.TMP", "MSGLOG.TMP", "TRASHLOG.TMP", "NAMES.TMP", "MAILBOX.RPT", "MSGLOG.RPT",
            "TRASHLOG.RPT", "ADMIN.RPT", "CCDATA/MAILBAG.TXT"}) {
        EXPECT_EQ(dir.Read(file), ordinary.Read(file))
            << file << " with " << closed.size() << " closed, through '" << interpreter << "'";
      }
    }
  }
}

TEST(BundledInterpreter, RunsProgramsAndBatchFilesAsWindowsStartsThem) {
  ScratchDir dir;
  dir.WriteScript("SAY.BAT", "echo said %*\r\n");
  dir.WriteScript(dir.work() + "\\IMPORT.BAT", "echo here bat\r\n");
  dir.WriteScript("IMPORT.BAT", "echo path bat\r\n");
  std::filesystem::copy_file(NativePath(KORVEL_POSTOFFICE_DIR) + "\\EXPORT.EXE",
                             dir.bin() + "\\SHOW.EXE");
  dir.WriteScript("SHOW.BAT", "echo the batch file\r\n");

  RunResult said = e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "SAY hello  there > listing.tmp"});
  EXPECT_EQ(said.status, 0) << said.err;
  // The program reads the rest of the line as typed, up to the ">", as it
  // would from cmd.exe.
  EXPECT_EQ(dir.Read("LISTING.TMP"), "said hello  there \r\n");
  EXPECT_EQ(e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "import"}).out, "here bat\r\n");
  // The stand-ins' program, by a name that is none of its programs'.
  EXPECT_EQ(e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "SHOW"}).out,
            "SHOW: started as \"SHOW\", which names none of its programs; run it as CHKSTAT, "
            "EXPORT or IMPORT\r\n")
      << "an .EXE comes before a .BAT";
  EXPECT_EQ(e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "SAY quiet > NUL"}).out, "");

  dir.Write("ccmail.exp", "x");
  e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL"});
  EXPECT_FALSE(dir.Exists("ccmail.exp"));
  for (const char* name : {"a.tmp", "B.TMP", "c.txt"}) dir.Write(name, "x");
  e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "del *.TMP"});
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"IMPORT.BAT", "c.txt"}));
  EXPECT_EQ(e2e::Run(dir, KORVEL_CMD_BINARY, {"/C", "DEL NOTHING.TXT"}).out, "File not found\r\n");
}

// The post-office programs in folders whose names code page 437 lacks
// are found and started, as cmd.exe finds them.
TEST(BundledInterpreter, FindsProgramsInAFolderOfAnyName) {
  for (const std::u8string folder : {u8"Korvel EUR \u20AC", u8"\u30B3\u30EB\u30D9\u30EB"}) {
    ScratchDir dir;
    CopyExample(dir);
    std::filesystem::path programs = std::filesystem::path(dir.bin()) / folder;
    std::filesystem::create_directory(programs);
    for (const char* program : {"CHKSTAT.EXE", "EXPORT.EXE", "IMPORT.EXE"}) {
      std::filesystem::copy_file(NativePath(KORVEL_POSTOFFICE_DIR) + "\\" + program,
                                 programs / program);
    }
    std::u8string utf8 = programs.u8string();
    Environment environment{{"PATH", std::string(utf8.begin(), utf8.end())}};
    RunResult run = RunKorvel(dir, {"/ALL"}, "", environment);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("Bad command or file name"), std::string::npos) << run.out;
    EXPECT_NE(dir.Read("CCDATA/MAILBAG.TXT").find("==== To: "), std::string::npos);
  }
}

// The lock a Windows run takes is the byte a POSIX run takes: held here as
// another run (or a file server for one) would hold it, a second run stops
// at once, even once POSTKEEP.INI has been replaced; and, holding it, a
// run removes every replacement a killed run left, whatever its process.
TEST(Lock, TheFirstByteOfTheLockFileKeepsASecondRunOut) {
  ScratchDir dir;
  CopyExample(dir);
  std::wstring lock = std::filesystem::path(dir.work() + "\\.korvel.lock").wstring();
  HANDLE file = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  OVERLAPPED first_byte = {};
  ASSERT_TRUE(
      LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte));
  dir.Write("POSTKEEP.INI", dir.Read("POSTKEEP.INI"));
  Environment environment = StandInPath();
  environment.emplace_back("KORVEL_STATUS", "1");
  RunResult run = RunKorvel(dir, {"/ALL"}, "", environment);
  EXPECT_EQ(run.status, 75);
  EXPECT_NE(run.out.find("KORVEL is already running in this directory"), std::string::npos);
  CloseHandle(file);

  std::string live = ".korvel-" + std::to_string(GetCurrentProcessId()) + "-7.new";
  dir.Write(live, "half a report");
  run = RunKorvel(dir, {"/ALL"}, "", StandInPath());
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(dir.Exists(live));
}

// KORVEL_STATUS on Windows as on POSIX: how the run ended, only when asked.
TEST(ExitStatus, TellsHowTheRunEndedOnlyWhenAsked) {
  struct Case {
    const char* name;
    bool settings;
    bool stand_ins;
    int status;
  };
  const Case cases[] = {
      {"all done", true, true, 0},
      {"no POSTKEEP.INI", false, true, 78},
      {"no CHKSTAT on the PATH", true, false, 69},
  };
  for (const Case& c : cases) {
    for (bool asked : {false, true}) {
      ScratchDir dir;
      CopyExample(dir);
      if (!c.settings) {
        std::filesystem::remove(std::filesystem::path(NativePath(dir.work())) / "POSTKEEP.INI");
      }
      Environment environment = c.stand_ins ? StandInPath() : Environment{};
      if (asked) environment.emplace_back("KORVEL_STATUS", "1");
      RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "", environment);
      EXPECT_EQ(run.status, asked ? c.status : 0) << c.name << (asked ? " asked" : "");
    }
  }
}

// KORVEL_SUMMARY, stderr or syslog alike on Windows: one line on standard
// error, CR LF ended, saying what the run did.
TEST(Summary, OneLineOnStandardErrorSaysWhatTheRunDid) {
  for (const char* where : {"stderr", "syslog"}) {
    ScratchDir dir;
    CopyExample(dir);
    Environment environment = StandInPath();
    environment.emplace_back("KORVEL_SUMMARY", where);
    RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "", environment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "KORVEL: mailbox size, Message Log and Trash checks; 5 user warning(s), "
              "3 administrators' report(s) sent\r\n")
        << where;
  }
}

// KORVEL_RECORD and KORVEL_DRY_RUN on Windows: the record put in place
// whole, under the name given (not in capitals); the dry run's messages
// kept in its folder, and IMPORT never run.
TEST(RecordAndDryRun, WriteTheRecordAndKeepTheMessagesInsteadOfSending) {
  ScratchDir dir;
  CopyExample(dir);
  const std::filesystem::path work(NativePath(dir.work()));
  Environment environment = StandInPath();
  environment.emplace_back("KORVEL_RECORD", NativePath(dir.work()) + "\\night.json");
  environment.emplace_back("KORVEL_DRY_RUN", NativePath(dir.work()) + "\\dry run");
  RunResult run = RunKorvel(dir, {"/ALL", "/M", "/T"}, "", environment);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("@TRSHLOG.RPT (dry run: not sent)\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Dry run: 5 user warning(s) and 3 administrators' report(s) not sent"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(work / "CCDATA" / "MAILBAG.TXT"));
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(work / "dry run")) {
    kept.push_back(entry.path().filename().string());
  }
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 11u);
  EXPECT_EQ(kept[0], "001-warning-size-Bartholomew-Castellan__Leopold.RPT");
  const std::string record = dir.Read("night.json");
  EXPECT_EQ(record.rfind("{\"format\":\"korvel-run-record\",\"version\":1,", 0), 0u);
  EXPECT_NE(record.find("\"dry_run\":true"), std::string::npos);
  EXPECT_NE(record.find("\"not_sent\":{\"warnings\":5,\"reports\":3}"), std::string::npos);
  EXPECT_NE(record.find("\"kept_as\":\"001-warning-size-Bartholomew-Castellan__Leopold.RPT\""),
            std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    EXPECT_EQ(entry.path().filename().string().find(".korvel-"), std::string::npos);
  }
}

// korvel named as its own interpreter would start itself without end: it
// is an interpreter that cannot be started, by its own name or through a
// hard link of another.
TEST(Chain, KorvelAsItsOwnInterpreterIsNotStarted) {
  ScratchDir dir;
  CopyExample(dir);
  // A copy beside its link: a hard link is made within one volume.
  const std::string korvel = NativePath(dir.bin()) + "\\korvel.exe";
  std::filesystem::copy_file(NativePath(KORVEL_BINARY), korvel);
  const std::string hard_link = NativePath(dir.bin()) + "\\command.com";
  ASSERT_TRUE(CreateHardLinkA(hard_link.c_str(), korvel.c_str(), nullptr));
  for (const std::string& comspec : {korvel, hard_link}) {
    Environment environment = StandInPath();
    environment.emplace_back("COMSPEC", comspec);
    RunResult run = e2e::Run(dir, korvel, {"/ALL"}, "", environment);
    EXPECT_EQ(run.status, 0) << comspec;
    EXPECT_TRUE(run.out.ends_with("Illegal function call in module KORVEL during start-up\r\n"))
        << comspec << ": " << run.out;
    EXPECT_FALSE(dir.Exists("CCDATA/MAILBAG.TXT"));
  }
}

// A report that is a link (a reparse point) to a file elsewhere is never
// written through: the file keeps its bytes, the link stays a link.
TEST(Links, NothingIsWrittenThroughAReparsePoint) {
  ScratchDir dir;
  CopyExample(dir);
  const std::wstring outside = std::filesystem::path(NativePath(dir.bin()) + "\\outside.txt");
  const std::wstring link = std::filesystem::path(NativePath(dir.work()) + "\\MAILBOX.RPT");
  {
    HANDLE file = CreateFileW(outside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "outside\r\n", 9, &written, nullptr);
    CloseHandle(file);
  }
  DeleteFileW(link.c_str());
  if (!CreateSymbolicLinkW(link.c_str(), outside.c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no symbolic link can be made here (Windows error " << GetLastError() << ")";
  }
  const DWORD made = GetFileAttributesW(link.c_str());
  if (made == INVALID_FILE_ATTRIBUTES || !(made & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "the system shows the link as no reparse point";
  }
  RunResult run = RunKorvel(dir, {"/ALL"}, "", StandInPath());
  EXPECT_EQ(run.status, 0) << run.out;
  HANDLE file = CreateFileW(outside.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[64] = {};
  DWORD got = 0;
  ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(bytes, got), "outside\r\n");
  DWORD attributes = GetFileAttributesW(link.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT) << "MAILBOX.RPT is no longer a link";
}

}  // namespace
}  // namespace korvel::e2e
