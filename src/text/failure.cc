// SPDX-License-Identifier: MIT
#include "text/failure.h"

namespace korvel {

// Turns a failing code or a run's end into an exception.
void RaiseError(ErrorCode code) {
  if (code != ErrorCode::kNone) throw Failure{code};
}

void EndRun(RunStop why) { throw EndOfRun{why}; }

}  // namespace korvel
