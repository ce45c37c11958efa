// SPDX-License-Identifier: MIT
#ifndef KORVEL_RUN_SERVICE_H_
#define KORVEL_RUN_SERVICE_H_

#include <string>

#include "run/run_options.h"
#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// What a run under a scheduler may ask beyond what DOS knew, each only
// when the administrator asked for it through the environment.

// Whether the run did less than it was asked: it stopped short, a check
// or submission was not done, or a file was not written whole.
bool FellShort(const Runtime& rt, RunStop why);

// The exit status that tells how the run ended, as sysexits names them:
//   0   it did all it was asked
//   69  EX_UNAVAILABLE: a check whose listing was not made or was cut
//       short, a post-office program that failed or could not be started
//   74  EX_IOERR: a file that could not be written whole
//   75  EX_TEMPFAIL: another run works in the directory; try again later
//   78  EX_CONFIG: POSTKEEP.INI or one of its values is missing
// The first of 75, 78, 74 and 69 that applies. 0 whenever the status was
// not asked for, as on DOS.
int ExitStatus(const Runtime& rt, RunStop why);

// One line for the system log: the checks asked for, the warnings and
// reports IMPORT took, and what fell short.
std::string RunSummary(const Runtime& rt, const RunOptions& options, RunStop why);

// Begins the run's record when KORVEL_RECORD asked for one; one that
// cannot be made is said at the run's end (record_problem). The path may
// name the run's start: %Y, %m, %d, %H, %M and %S stand for its year,
// month, day, hour, minute and second, %% for a "%", so that one record
// a night keeps the nights before it (run-%Y-%m-%d.json).
void BeginRecord(Runtime& rt);

// `pattern` with the run's start, `timestamp` ("2027-01-04T02:30:00+01:00"),
// put in for its fields; any other "%" and letter stays as it is.
std::string RecordPath(std::string_view pattern, std::string_view timestamp);

// Writes the run's closing fields into its record and puts the record in
// place: the switches, the settings in force (the password never), what
// was not done, the files not written, the messages sent and not sent, how
// the run ended and the exit status KORVEL_STATUS gives it.
void FinishRecord(Runtime& rt, const RunOptions& options, const Settings& settings, RunStop why);

// A dry run's last line: the warnings and reports not sent, and where
// their message files are.
std::string DryRunLine(const Runtime& rt);

}  // namespace korvel

#endif  // KORVEL_RUN_SERVICE_H_
