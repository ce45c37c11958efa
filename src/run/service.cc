// SPDX-License-Identifier: MIT
#include "run/service.h"

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace korvel {

namespace {

// The status that tells how the run ended, asked for or not.
int TellingStatus(const Runtime& rt, RunStop why) {
  // The first test that holds decides, so their order is the ranking: a run with both a refused
  // check and an unwritten file gives 78, not 74.
  if (why == RunStop::kBusy) return 75;
  if (why == RunStop::kSettings || rt.check_refused) return 78;
  // The run's own record counts as a file here when it could not be written.
  if (!rt.files.NotWrittenFiles().empty() || !rt.record_problem.empty()) return 74;
  if (why == RunStop::kFailure || !rt.undone.empty()) return 69;
  return 0;
}

std::string_view StopName(RunStop why) {
  switch (why) {
    case RunStop::kAsAsked:
      return "as asked";
    case RunStop::kSettings:
      return "settings missing";
    case RunStop::kFailure:
      return "error";
    case RunStop::kBusy:
      return "directory in use";
  }
  return "";
}

// A text of the system's (UTF-8) on the console, which speaks code page 437.
std::string OnConsole(std::string_view utf8) {
  std::string text;
  Utf8ToCp437(utf8, text);
  return text;
}

}  // namespace

// Tests the same conditions as TellingStatus, so it is true exactly when that status is not 0. A
// condition added to one has to be added to the other, or the record's "fell_short" and
// "exit_status" would contradict each other.
bool FellShort(const Runtime& rt, RunStop why) {
  return why != RunStop::kAsAsked || rt.check_refused || !rt.undone.empty() ||
         !rt.files.NotWrittenFiles().empty() || !rt.record_problem.empty();
}

int ExitStatus(const Runtime& rt, RunStop why) {
  return rt.platform.exit_status ? TellingStatus(rt, why) : 0;
}

std::string RecordPath(std::string_view pattern, std::string_view timestamp) {
  // Each field's place in the timestamp.
  constexpr std::pair<char, std::pair<std::size_t, std::size_t>> kFields[] = {
      {'Y', {0, 4}}, {'m', {5, 2}}, {'d', {8, 2}}, {'H', {11, 2}}, {'M', {14, 2}}, {'S', {17, 2}}};
  std::string path;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A "%" at the very end has no letter after it and is copied as it is; testing this first
    // keeps pattern[i + 1] in range.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      path += pattern[i];
      continue;
    }
    const char field = pattern[i + 1];
    if (field == '%') {
      path += '%';
      // Steps over the second "%" so that it cannot start a field: "%%d" gives "%d", not the day.
      ++i;
      continue;
    }
    bool known = false;
    for (const auto& [letter, place] : kFields) {
      // The length test keeps substr within the text. With a timestamp of ten characters, %d needs
      // 8 + 2 and is filled in, but %H needs 11 + 2 and stays as written.
      if (letter != field || timestamp.size() < place.first + place.second) continue;
      path += timestamp.substr(place.first, place.second);
      known = true;
    }
    if (known) {
      ++i;
    } else {
      // The letter is left for the next pass to copy, so "%j" comes out whole.
      path += '%';
    }
  }
  return path;
}

void BeginRecord(Runtime& rt) {
  const Platform& p = rt.platform;
  if (p.record_path.empty()) return;
  // This reason stands when the platform's outside is null, because Begin, which could give
  // another, is then not called.
  std::string problem = "no place for it";
  const std::string path = RecordPath(p.record_path, p.clock.Timestamp());
  if (p.outside == nullptr || !rt.record.Begin(*p.outside, path, p.clock, p.host,
                                               p.working_directory, p.dry_run_directory, problem)) {
    // The run goes on without its record. The stored reason makes FellShort true and gives the
    // status 74, unless 75 or 78 applies.
    rt.record_problem = OnConsole(problem);
  }
}

namespace {

void WriteSwitches(JsonOut& out, const RunOptions& options) {
  out.Key("switches").BeginObject();
  out.Key("debug").Bool(options.DebugMode).Key("all").Bool(options.DoAll);
  out.Key("admin_only").Bool(options.AdminOnly).Key("trash").Bool(options.DoTrash);
  out.Key("message_log").Bool(options.DoMsgLog).Key("current").Bool(options.ShowCurrent);
  out.Key("sample").Bool(options.ShowSample);
  // Says that a password was given, not what it was.
  out.Key("password_on_command_line").Bool(options.PasswordOnCommandLine);
  out.EndObject();
}

// The settings in force. A value read from the password's line may be
// the password: withheld, and its key listed as such.
void WriteSettings(JsonOut& out, const Settings& settings) {
  const Settings::MaskedValues& masked = settings.Masked;
  std::vector<std::string_view> withheld;
  auto text = [&](std::string_view key, const std::string& value, bool hidden) {
    out.Key(key);
    // A withheld value is written as null and its key is listed, so a reader can tell it from a
    // value that is empty.
    if (hidden) {
      out.Null();
      withheld.push_back(key);
    } else {
      out.Dos(value);
    }
  };
  out.BeginObject();
  text("po_name", settings.PoName, masked.PoName);
  text("po_path", settings.PoPath, masked.PoPath);
  out.Key("admin_names").BeginArray();
  for (std::size_t i = 0; i < settings.AdminNames.size(); ++i) {
    if (masked.AdminNames[i]) {
      // The names share one key, which is listed once: with ADMIN2 and ADMIN4 masked, the second
      // finds "admin_names" already at the back. Masked and empty names are left out of the array,
      // so a place in it does not tell the ADMIN number.
      if (withheld.empty() || withheld.back() != "admin_names") withheld.push_back("admin_names");
    } else if (!settings.AdminNames[i].empty()) {
      out.Dos(settings.AdminNames[i]);
    }
  }
  out.EndArray();
  out.Key("size_limit_kb");
  if (masked.SizeLimitKb) {
    out.Null();
    withheld.push_back("size_limit_kb");
  } else {
    out.Number(settings.SizeLimitKb);
  }
  text("msglog_days", settings.MsgLogDays, masked.MsgLogDays);
  text("trash_days", settings.TrashDays, masked.TrashDays);
  out.Key("withheld").BeginArray();
  for (std::string_view key : withheld) out.Text(key);
  out.EndArray().EndObject();
}

// What the run left undone and unwritten, what it sent and held back,
// and how it ended.
void WriteOutcome(JsonOut& out, Runtime& rt, RunStop why) {
  out.Key("not_done").BeginArray();
  for (const Undone::Entry& entry : rt.undone.entries()) {
    out.BeginObject().Key("what").Dos(entry.what).Key("times").Number(entry.times);
    if (!entry.said.empty()) WriteSaid(out, entry.said);
    out.EndObject();
  }
  out.EndArray();
  out.Key("not_written").BeginArray();
  for (const std::string& name : rt.files.NotWrittenFiles()) out.Dos(name);
  out.EndArray();
  out.Key("sent").BeginObject();
  out.Key("warnings").Number(rt.sent.warnings).Key("reports").Number(rt.sent.reports);
  out.EndObject();
  out.Key("held_back").BeginObject().Key("warnings").Number(rt.held_back).EndObject();
  out.Key("not_sent").BeginObject();
  out.Key("warnings").Number(rt.not_sent.warnings).Key("reports").Number(rt.not_sent.reports);
  out.EndObject();
  // Worked out before FinishRecord calls Finish, so a failure to put the record in place cannot
  // show in these fields; it shows in the exit status and the summary.
  out.Key("stopped").Text(StopName(why)).Key("fell_short").Bool(FellShort(rt, why));
  // The telling status is recorded even when it was not asked for, so it can differ from the 0
  // that ExitStatus gives; the next field tells the two cases apart.
  out.Key("exit_status").Number(TellingStatus(rt, why));
  out.Key("exit_status_asked").Bool(rt.platform.exit_status);
}

}  // namespace

// Has to run before the exit status and the summary are taken: a failing Finish sets
// record_problem, which both of them read.
void FinishRecord(Runtime& rt, const RunOptions& options, const Settings& settings, RunStop why) {
  if (!rt.record.active()) return;
  std::vector<CheckKind> asked;
  if (options.DoAll) asked.push_back(CheckKind::kSize);
  if (options.DoMsgLog) asked.push_back(CheckKind::kMessageLog);
  if (options.DoTrash) asked.push_back(CheckKind::kTrash);
  // A screen's run makes no check; the checks asked are those of a run.
  if (!rt.check_run) asked.clear();
  JsonOut& out = rt.record.Trailer(asked);
  out.Key("check_run").Bool(rt.check_run);
  WriteSwitches(out, options);
  out.Key("settings");
  // The run of a screen gets null here, even when it read the settings in order to show them.
  if (rt.check_run) {
    WriteSettings(out, settings);
  } else {
    out.Null();
  }
  WriteOutcome(out, rt, why);
  std::string problem;
  if (!rt.record.Finish(problem)) rt.record_problem = OnConsole(problem);
}

std::string DryRunLine(const Runtime& rt) {
  return "Dry run: " + std::to_string(rt.not_sent.warnings) + " user warning(s) and " +
         std::to_string(rt.not_sent.reports) +
         " administrators' report(s) not sent; their message files are in " +
         OnConsole(rt.platform.dry_run_directory);
}

std::string RunSummary(const Runtime& rt, const RunOptions& options, RunStop why) {
  std::vector<std::string> asked;
  if (options.DoAll) asked.emplace_back("mailbox size");
  if (options.DoMsgLog) asked.emplace_back("Message Log");
  if (options.DoTrash) asked.emplace_back("Trash");
  std::string checks = asked.empty() ? "no check" : asked[0];
  for (std::size_t i = 1; i < asked.size(); ++i) {
    // The last item is joined with " and ", those before it with commas: three checks give
    // "mailbox size, Message Log and Trash checks".
    checks += (i + 1 == asked.size() ? " and " : ", ") + asked[i];
  }
  if (!asked.empty()) checks += asked.size() == 1 ? " check" : " checks";
  std::string line = "KORVEL: " + checks + (options.AdminOnly ? ", administrators only" : "") +
                     "; " + std::to_string(rt.sent.warnings) + " user warning(s), " +
                     std::to_string(rt.sent.reports) + " administrators' report(s) sent";
  if (rt.held_back > 0) {
    line += "; " + std::to_string(rt.held_back) + " user warning(s) held back by the reminder pace";
  }
  switch (why) {
    case RunStop::kSettings:
      line += "; stopped: POSTKEEP.INI or a value of it is missing";
      break;
    case RunStop::kFailure:
      line += "; stopped by an error";
      break;
    case RunStop::kBusy:
      line += "; not run: another run works in this directory";
      break;
    case RunStop::kAsAsked:
      break;
  }
  if (rt.dry_run()) {
    line += "; dry run: " + std::to_string(rt.not_sent.warnings) + " user warning(s), " +
            std::to_string(rt.not_sent.reports) + " administrators' report(s) not sent";
  }
  // The status can give one reason, but this line adds each one that applies, so several may
  // follow one another.
  if (rt.check_refused) line += "; a check asked for was not made: its days are 0 or not set";
  if (!rt.undone.empty()) line += "; " + rt.undone.Line();
  const std::vector<std::string>& names = rt.files.NotWrittenFiles();
  if (!names.empty()) {
    line += "; not written:";
    for (const std::string& name : names) line += " " + name;
  }
  if (!rt.record_problem.empty()) line += "; the run's record was not written";
  return line;
}

}  // namespace korvel
