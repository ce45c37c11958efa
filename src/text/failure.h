// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_FAILURE_H_
#define KORVEL_TEXT_FAILURE_H_

#include "platform/error_code.h"

namespace korvel {

// What a failing primitive throws. The statement guards of Runtime catch
// it and hand its code to the error trap in force. Elsewhere it is caught
// only to tidy up and throw it on (a channel left half open), where a
// failure is an answer rather than the run's (a file that cannot be
// identified, a lookup that falls back to plain reading), or while the
// run ends (closing every channel).
struct Failure {
  ErrorCode code;
};

// Why a run ended before its work was done, for the exit status that a
// service may ask for; on the console every run says it in its own words.
enum class RunStop {
  kAsAsked,   // a screen that ends the run, or the run's own end
  kSettings,  // POSTKEEP.INI or one of its values is missing
  kFailure,   // a failure ended the run
  kBusy,      // another run works in the directory
};

// What ends the run. Only the run's outermost frame catches it; it closes
// every channel and restores the terminal.
struct EndOfRun {
  RunStop why = RunStop::kAsAsked;
};

// Abandons the current operation with `code`. Raising kNone is a no-op, so
// a platform result can be passed on as it stands.
void RaiseError(ErrorCode code);

[[noreturn]] void EndRun(RunStop why = RunStop::kAsAsked);

// A mode of the error trap: what happens to a failure that a statement
// guard caught. Handle returns to let the run go on with the next
// statement, or calls EndRun().
class TrapMode {
 public:
  virtual ~TrapMode() = default;
  virtual void Handle(ErrorCode code) = 0;
};

}  // namespace korvel

#endif  // KORVEL_TEXT_FAILURE_H_
