// SPDX-License-Identifier: MIT
#include "run/traps.h"

namespace korvel {

void VerboseTrap::Handle(ErrorCode code) {
  // The block is written whatever the code is; only afterwards does the code decide whether the
  // run ends.
  console_.PrintLine(" ");
  console_.PrintLine("ERRORMSG,  The program has stopped due to an error.");
  console_.PrintLine("Type KORVEL /? more information.");
  console_.PrintLine("Report to Tam Oakhurst if this continues.");
  console_.PrintLine("Check to see if all supporting files exist.");
  console_.PrintText("Error, Error number is ");
  console_.PrintNumber(static_cast<int>(code), LineEnd::kYes);
  // EndRun does not come back: it throws EndOfRun. With code 6 neither test matches, so Handle
  // returns and the run goes on.
  if (code == ErrorCode::kFileNotFound || code == ErrorCode::kPathNotFound) {
    console_.PrintLine("*** Error - File or path not found");
    EndRun(RunStop::kFailure);
  }
  if (code == ErrorCode::kFileAlreadyOpen) {
    console_.PrintLine("*** Error - File already open.");
    EndRun(RunStop::kFailure);
  }
}

}  // namespace korvel
