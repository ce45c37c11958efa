// SPDX-License-Identifier: MIT
#include "postoffice/submit.h"

#include <cstdio>
#include <memory>

#include "platform/cp437.h"
#include "postoffice/run_tool.h"
#include "postoffice/tool_command.h"
#include "protocol/files.h"
#include "protocol/import_status.h"

namespace korvel {
namespace {

constexpr std::string_view kDryRunMark = " (dry run: not sent)";

std::string InDirectory(const std::string& directory, std::string_view name_cp437) {
  std::string path = directory;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + Cp437ToUtf8(name_cp437);
}

// Copies the working directory's `file` into the dry run's directory as
// `kept`; false, with `problem`, when it could not.
bool KeepCopy(Runtime& rt, std::string_view file, std::string_view kept, std::string& problem) {
  const std::string& directory = rt.platform.dry_run_directory;
  OutsideFiles& outside = *rt.platform.outside;
  if (!rt.not_sent.directory_ready) {
    if (!outside.MakeDirectory(directory, problem)) return false;
    rt.not_sent.directory_ready = true;
  }
  FileSystem& files = rt.platform.files;
  FileHandle handle;
  std::string full_name;
  if (files.Open(file, OpenMode::kRead, handle, full_name) != ErrorCode::kNone) {
    problem = std::string(file) + " cannot be read";
    return false;
  }
  std::unique_ptr<NewFile> copy = outside.Create(InDirectory(directory, kept), problem);
  bool read_whole = true;
  if (copy != nullptr) {
    char buffer[16384];
    for (;;) {
      std::size_t got = 0;
      if (files.Read(handle, buffer, sizeof buffer, got) != ErrorCode::kNone) {
        read_whole = false;
        break;
      }
      if (got == 0) break;
      copy->Write(std::string_view(buffer, got));
    }
  }
  files.Close(handle);
  if (copy == nullptr) return false;
  if (!read_whole) {
    problem = std::string(file) + " cannot be read";
    return false;
  }
  return copy->Commit(problem);
}

// Keeps a dry run's message file and its attachment under names that give
// the order, the kind, the check and the recipient, in characters safe
// anywhere: "001-warning-size-ALICE_SMITH.RPT",
// "002-report-size-ADMINISTRATORS.RPT" with
// "002-report-size-ADMINISTRATORS-MAILBOX.RPT". The name kept, or ""
// when it could not be (noted for the run's last line); `order` becomes
// the name's start, "001-warning-size".
std::string KeepForDryRun(Runtime& rt, const Submission& submission, bool report,
                          std::string_view recipient, std::string& order) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", ++rt.not_sent.kept);
  order = std::string(number) + (report ? "-report-" : "-warning-") + std::string(submission.check);
  const std::string stem =
      order + "-" + protocol::SafeFileName(report ? "ADMINISTRATORS" : recipient);
  std::string problem;
  const std::string kept = stem + ".RPT";
  bool whole = KeepCopy(rt, submission.file, kept, problem);
  if (whole && report) {
    whole = KeepCopy(rt, submission.attachment, stem + "-" + std::string(submission.attachment),
                     problem);
  }
  if (whole) return kept;
  rt.undone.Add("dry run: a message could not be kept (" + problem + ")");
  return "";
}

// Whether the post office's IMPORT composes a dry run's messages: asked
// once a run, by the one word no IMPORT takes for a message to deliver,
// its standard output to NUL.
bool ImportComposes(Runtime& rt) {
  if (!rt.not_sent.import_composes) {
    bool answered = false;
    rt.Do([&] {
      RunTool(rt, std::string(protocol::kImport) + " " + std::string(protocol::kDryRunProbe) +
                      " > NUL");
      for (const std::string& line : rt.said.lines)
        answered = answered || line == protocol::kDryRunAnswer;
    });
    rt.not_sent.import_composes = answered;
  }
  return *rt.not_sent.import_composes;
}

// A kept message handed to an IMPORT that composes it (ImportComposes):
// what it says of each recipient goes into the record.
void ComposeForDryRun(Runtime& rt, const ToolCommand& command, const std::string& order,
                      RecordedMessage& record) {
  if (!rt.platform.processes.Pass(protocol::kDryRunMessageVariable, order)) return;
  int status = -1;
  if (rt.Do([&] { status = RunTool(rt, command.Command); })) record.import_status = status;
  if (rt.record.active()) record.said = rt.said.lines;
}

}  // namespace

void SubmitMessageFile(Runtime& rt, const Settings& settings, const Submission& submission,
                       bool admin_only, std::string_view recipient, std::string_view announcement) {
  const bool report = !submission.attachment.empty();
  RecordedMessage record;
  record.report = report;
  record.file = submission.file;
  record.attachment = submission.attachment;
  if (rt.record.active()) {
    if (report) {
      // A value read from the password's line is never recorded.
      for (std::size_t i = 0; i < settings.AdminNames.size(); ++i) {
        if (!settings.AdminNames[i].empty() && !settings.Masked.AdminNames[i]) {
          record.to.push_back(settings.AdminNames[i]);
        }
      }
    } else {
      record.to.emplace_back(recipient);
    }
  }
  if (submission.skipped_under_admin_only && admin_only) {
    record.not_submitted_because = "administrators only";
    return rt.record.Message(record);
  }
  if (!rt.files.WrittenWhole(submission.file) ||
      (report && !rt.files.WrittenWhole(submission.attachment))) {
    record.not_submitted_because = "not written whole";
    return rt.record.Message(record);
  }
  ToolCommand command;
  const bool formed = rt.Do([&] {
    command = ImportCommand(settings, rt.platform.processes.Specials(), submission.file,
                            submission.redirect_to_nul);
  });
  // A command that could not be formed would not have run: a dry run
  // shows, keeps and counts only what IMPORT would have been given.
  const bool kept = rt.dry_run() && formed;
  const std::string display = kept ? command.Display + std::string(kDryRunMark) : command.Display;
  if (submission.display != DisplayMode::kAlways) rt.console.TracePrint(display);
  if (submission.display != DisplayMode::kTraceOnly) rt.console.PrintLine(display);
  if (!announcement.empty()) {
    rt.console.PrintLine("");
    rt.console.PrintLine(announcement);
  }
  if (rt.dry_run()) {
    record.not_submitted_because = "dry run";
    if (!kept) return rt.record.Message(record);
    std::string order;
    record.kept_as = KeepForDryRun(rt, submission, report, recipient, order);
    ++(report ? rt.not_sent.reports : rt.not_sent.warnings);
    if (!record.kept_as.empty() && ImportComposes(rt)) ComposeForDryRun(rt, command, order, record);
    return rt.record.Message(record);
  }
  int status = -1;
  record.submitted = true;
  if (rt.Do([&] { status = RunImport(rt, command); })) record.import_status = status;
  if (rt.record.active()) record.said = rt.said.lines;
  if (ImportDelivered(status)) ++(report ? rt.sent.reports : rt.sent.warnings);
  if (status == protocol::kImportHeldBack) ++rt.held_back;
  rt.record.Message(record);
}

}  // namespace korvel
