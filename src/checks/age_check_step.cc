// SPDX-License-Identifier: MIT
#include "checks/age_check_step.h"

#include <string>
#include <string_view>

#include "checks/aged_folder_check.h"
#include "text/numbers.h"

namespace korvel {
namespace {

// The days, the refusal, the announcement and the check of one age step.
struct AgeCheckStep {
  CheckKind kind;
  // Pointers to members let one RunStep serve both settings; it reads the text and its mask flag
  // from whichever Settings it is handed.
  std::string Settings::*days;
  bool Settings::MaskedValues::*masked_days;
  std::string_view refusal[3];
  std::string_view announcement;
  // The parameter list matters: CheckMessageLog and CheckTrashFolders are overloaded, and this
  // type picks the form that shares the caller's directory.
  void (*check)(Runtime&, const Settings&, UserDirectory&, bool admin_only);
};

constexpr AgeCheckStep kMessageLogStep{
    .kind = CheckKind::kMessageLog,
    .days = &Settings::MsgLogDays,
    .masked_days = &Settings::MaskedValues::MsgLogDays,
    .refusal = {"The value for MsgLogDaysin the KORVEL.EXE section of POSTKEEP.INI is",
                "either 0 or not specified", "Not continuing with with the Message Log check"},
    .announcement = "Checking all Message folders, with messages older than ",
    .check = CheckMessageLog,
};

constexpr AgeCheckStep kTrashStep{
    .kind = CheckKind::kTrash,
    .days = &Settings::TrashDays,
    .masked_days = &Settings::MaskedValues::TrashDays,
    .refusal = {"The value for TrashDays in the KORVEL.EXE section of  POSTKEEP.INI is either ",
                " 0 or not specified.", "Not continuing with with the Trash Log check"},
    .announcement = "Checking all Trash folders, with messages older than ",
    .check = CheckTrashFolders,
};

// Runs one step from its table row. A refusal prints all three lines, sets rt.check_refused,
// records the reason and returns before the check is called. Otherwise the announcement comes
// first, because the check prints lines of its own.
void RunStep(Runtime& rt, const AgeCheckStep& step, const Settings& settings,
             UserDirectory& directory, bool admin_only) {
  const std::string& days = settings.*step.days;
  // ParseNumber raises a Failure on text it cannot take, so the comparison runs inside rt.Test
  // rather than bare.
  if (rt.Test([&] { return ParseNumber(days) == 0; })) {
    for (std::string_view line : step.refusal) rt.console.PrintLine(line);
    rt.check_refused = true;
    // The record gets the days as loaded together with the mask flag, whereas the console line
    // below gets them already passed through Shown.
    rt.record.Refused(step.kind, {.days = days, .withheld = settings.Masked.*step.masked_days},
                      "its days are 0 or not set");
    return;
  }
  rt.console.PrintText(step.announcement);
  rt.console.PrintText(Shown(days, settings.Masked.*step.masked_days));
  rt.console.PrintLine(" days");
  step.check(rt, settings, directory, admin_only);
}

}  // namespace

void RunMessageLogStep(Runtime& rt, const Settings& settings, UserDirectory& directory,
                       bool admin_only) {
  RunStep(rt, kMessageLogStep, settings, directory, admin_only);
}

void RunTrashStep(Runtime& rt, const Settings& settings, UserDirectory& directory,
                  bool admin_only) {
  RunStep(rt, kTrashStep, settings, directory, admin_only);
}

}  // namespace korvel
