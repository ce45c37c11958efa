#ifndef KORVEL_TEXT_FAILURE_H_
#define KORVEL_TEXT_FAILURE_H_

#include "platform/error_code.h"

namespace korvel {

// What a failing primitive throws. Only the statement guards of Runtime
// catch it and hand its code to the error trap in force.
struct Failure {
  ErrorCode code;
};

// What ends the run. Only main() catches it; it closes every channel,
// restores the terminal and exits with status 0.
struct EndOfRun {};

// Abandons the current operation with `code`. Raising kNone is a no-op, so
// a platform result can be passed on as it stands.
void RaiseError(ErrorCode code);

[[noreturn]] void EndRun();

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
