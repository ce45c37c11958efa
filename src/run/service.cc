// SPDX-License-Identifier: MIT
#include "run/service.h"

#include <string>
#include <vector>

namespace korvel {

bool FellShort(const Runtime& rt, RunStop why) {
  return why != RunStop::kAsAsked || rt.check_refused || !rt.undone.empty() ||
         !rt.files.NotWrittenFiles().empty();
}

int ExitStatus(const Runtime& rt, RunStop why) {
  if (!rt.platform.exit_status) return 0;
  if (why == RunStop::kBusy) return 75;
  if (why == RunStop::kSettings || rt.check_refused) return 78;
  if (!rt.files.NotWrittenFiles().empty()) return 74;
  if (why == RunStop::kFailure || !rt.undone.empty()) return 69;
  return 0;
}

std::string RunSummary(const Runtime& rt, const RunOptions& options, RunStop why) {
  std::vector<std::string> asked;
  if (options.DoAll) asked.emplace_back("mailbox size");
  if (options.DoMsgLog) asked.emplace_back("Message Log");
  if (options.DoTrash) asked.emplace_back("Trash");
  std::string checks = asked.empty() ? "no check" : asked[0];
  for (std::size_t i = 1; i < asked.size(); ++i) {
    checks += (i + 1 == asked.size() ? " and " : ", ") + asked[i];
  }
  if (!asked.empty()) checks += asked.size() == 1 ? " check" : " checks";
  std::string line = "KORVEL: " + checks + (options.AdminOnly ? ", administrators only" : "") +
                     "; " + std::to_string(rt.sent.warnings) + " user warning(s), " +
                     std::to_string(rt.sent.reports) + " administrators' report(s) sent";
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
  if (rt.check_refused) line += "; a check asked for was not made: its days are 0 or not set";
  if (!rt.undone.empty()) line += "; " + rt.undone.Line();
  const std::vector<std::string>& names = rt.files.NotWrittenFiles();
  if (!names.empty()) {
    line += "; not written:";
    for (const std::string& name : names) line += " " + name;
  }
  return line;
}

}  // namespace korvel
