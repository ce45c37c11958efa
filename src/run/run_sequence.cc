// SPDX-License-Identifier: MIT
#include "run/run_sequence.h"

#include "checks/age_check_step.h"
#include "checks/aged_folder_check.h"
#include "checks/size_check.h"
#include "checks/user_texts.h"
#include "postoffice/run_tool.h"
#include "postoffice/user_directory.h"
#include "run/screens.h"
#include "run/service.h"
#include "run/traps.h"
#include "settings/load_settings.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace korvel {
namespace {

struct SwitchTest {
  std::string_view text;
  bool RunOptions::*flag;
  std::string_view line;  // written when the switch is found; may be empty
};

constexpr SwitchTest kSwitchTests[] = {
    {"/D", &RunOptions::DebugMode, "Debug Mode Activated"},
    {"/ALL", &RunOptions::DoAll, "Will do full check."},
    {"/ADMIN", &RunOptions::AdminOnly, ""},
    {"/T", &RunOptions::DoTrash, "Will do Trash Log Folder Check"},
    {"/M", &RunOptions::DoMsgLog, "Will do Message Log Folder Check"},
    {"/C", &RunOptions::ShowCurrent, ""},
    {"/P", &RunOptions::ShowSample, ""},
    {"/W", &RunOptions::PasswordOnCommandLine, ""},
};

// The run's last line, when a file could not be written whole (a full
// disk, a refusal): a run from a batch file or a scheduler must not pass
// such a fault in silence. Each such file kept what it held before, and a
// message file among them was not submitted.
void ReportNotWritten(Runtime& rt) {
  const std::vector<std::string>& names = rt.files.NotWrittenFiles();
  if (names.empty()) return;
  std::string line = "Could not be written, left as they were and not sent:";
  for (const std::string& name : names) line += " " + name;
  rt.console.PrintLine(line);
}

// The two modes of the error trap, alive for the whole run.
struct TrapModes {
  explicit TrapModes(Console& console) : verbose(console) {}
  VerboseTrap verbose;
  SilentTrap silent;
};

void CheckRun(Runtime& rt, TrapModes& traps, const RunOptions& options, Settings& settings) {
  Console& console = rt.console;
  rt.check_run = true;
  if (options.PasswordOnCommandLine) ExtractPassword(rt, options.CommandTail, settings);
  rt.InstallTrap(traps.silent);
  LoadSettings(rt, settings, options.PasswordOnCommandLine);
  if (options.AdminOnly) console.PrintLine("Report to Administrator only.");
  const bool size_text_missing = ProbeSizeCheckText(rt);
  ValidateSettings(rt, settings);
  console.PrintLine("");
  console.PrintLine("Processing commands for Veldrane, please wait.......");
  console.PrintLine("");
  ExportNames(rt, settings);
  // One reading of NAMES.TMP for every check, read again only when the
  // file changed.
  UserDirectory directory;
  if (options.DoAll) {
    const bool listed = DoChkstatMessagesAll(rt, settings);
    MailBoxSizeLimit(rt, settings, directory, listed, options.AdminOnly, size_text_missing);
  }
  if (options.DoMsgLog) {
    RunMessageLogStep(rt, settings, directory, options.AdminOnly);
  }
  if (!options.DoTrash) EndRun();
  RunTrashStep(rt, settings, directory, options.AdminOnly);
  EndRun();
}

// Whether `name` stands for something that is not an ordinary file: a
// folder, a pipe or a device. Missing counts as a file.
bool NamesNoFile(Runtime& rt, std::string_view name) {
  FileSystem& files = rt.platform.files;
  FileIdentity identity;
  if (files.Identify(name, identity) == ErrorCode::kNone) return false;
  FileHandle handle;
  std::string full_name;
  ErrorCode code = files.Open(name, OpenMode::kRead, handle, full_name);
  if (code == ErrorCode::kNone) files.Close(handle);
  return code == ErrorCode::kPathFileAccessError;
}

// The export file a run cut short may have left. Of a folder by its name
// DEL would delete every file, after asking, and the run would wait for
// the answer: such a name is left alone, and the run says so.
void DeleteLeftExport(Runtime& rt) {
  if (NamesNoFile(rt, "CCMAIL.EXP")) {
    rt.undone.Add("CCMAIL.EXP is not a file and was not deleted");
    return;
  }
  rt.Do([&] { RunTool(rt, "IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL"); });
}

[[noreturn]] void Run(Runtime& rt, TrapModes& traps, RunOptions& options, Settings& settings) {
  // No trap is in force yet: a failure here is reported untrapped.
  ShowBanner(rt);
  if (rt.platform.directory_in_use) {
    rt.console.PrintLine("KORVEL is already running in this directory: this run stops here.");
    EndRun(RunStop::kBusy);
  }
  // Unlocked, a second run could work beside this one unseen: said, and
  // counted as not done as asked, but the run goes on as it always did.
  if (!rt.platform.lock_problem.empty()) {
    rt.console.PrintLine("The working directory could not be locked (" + rt.platform.lock_problem +
                         ").");
    rt.undone.Add("the working directory could not be locked (" + rt.platform.lock_problem + ")");
  }
  DeleteLeftExport(rt);
  rt.Do([&] { options.CommandTail = TrimRight(ReadCommandTail(rt.platform.command_line)); });
  rt.InstallTrap(traps.verbose);

  const std::string& tail = options.CommandTail;
  if (tail.empty() || tail == "?" || tail == "/?") ShowSyntax(rt);
  RunSwitchTests(rt, options);
  if (options.ShowSample) ShowSampleSettings(rt);
  if (options.ShowCurrent) ShowCurrentSettings(rt, settings);
  if (!options.DoTrash && !options.DoMsgLog && !options.DoAll) ShowSyntax(rt);
  CheckRun(rt, traps, options, settings);
  EndRun();
}

}  // namespace

void RunSwitchTests(Runtime& rt, RunOptions& options) {
  for (const SwitchTest& test : kSwitchTests) {
    if (rt.Test([&] { return FindText(options.CommandTail, test.text) > 0; })) {
      options.*test.flag = true;
      if (!test.line.empty()) rt.console.PrintLine(test.line);
    }
  }
  rt.console.debug_mode = options.DebugMode;
}

void ExtractPassword(Runtime& rt, std::string_view tail, Settings& settings) {
  int start = 0, end = 0;
  rt.Do([&] { start = FindText(tail, "/W") + 2; });
  rt.Do([&] { end = FindText(start, tail, " "); });
  if (end == 0) rt.Do([&] { end = FindText(start, tail, "/"); });
  if (end == 0) end = static_cast<int>(tail.size()) + 1;
  rt.Do([&] { settings.PoPass = SliceText(tail, start, end - start); });
}

int Korvel(Runtime& rt) {
  TrapModes traps(rt.console);
  RunOptions options;
  Settings settings;
  BeginRecord(rt);
  RunStop why = RunStop::kAsAsked;
  try {
    try {
      Run(rt, traps, options, settings);
    } catch (const Failure& failure) {
      rt.ReportUntrapped(failure.code);  // raised outside any statement guard
    }
  } catch (const EndOfRun& end) {
    why = end.why;
  }
  rt.files.CloseAll();
  FinishRecord(rt, options, settings, why);
  if (!rt.undone.empty()) rt.console.PrintLine(rt.undone.Line());
  ReportNotWritten(rt);
  if (!rt.record_problem.empty()) {
    rt.console.PrintLine("The run's record could not be written: " + rt.record_problem);
  }
  if (rt.dry_run() && rt.check_run) rt.console.PrintLine(DryRunLine(rt));
  rt.platform.console.Flush();
  rt.platform.console.Restore();
  const int status = ExitStatus(rt, why);
  if (rt.platform.log != nullptr) {
    rt.platform.log->Write(RunSummary(rt, options, why), FellShort(rt, why));
  }
  return status;
}

}  // namespace korvel
