// SPDX-License-Identifier: MIT
#ifndef KORVEL_POSTOFFICE_SUBMIT_H_
#define KORVEL_POSTOFFICE_SUBMIT_H_

#include <string_view>

#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// Where the display of an IMPORT command appears.
enum class DisplayMode {
  kTraceOnly,       // in debug mode only
  kAlways,          // on every run
  kTraceAndAlways,  // on every run, and a second time in debug mode
};

// How one kind of message file is handed to IMPORT.
struct Submission {
  std::string_view file;  // the name after "@"
  bool redirect_to_nul;   // IMPORT's own output hidden
  bool skipped_under_admin_only;
  DisplayMode display;
  std::string_view attachment = {};  // the report file a "File item: " names
  std::string_view check = {};       // the check it comes from, as a dry run names it
};

// Has IMPORT deliver a closed message file: shows the command's display as
// the submission asks (never the password, never " > NUL") and runs it,
// waiting for IMPORT to end. A non-empty `announcement` is printed after an
// empty line, between the display and the run. Under "/ADMIN" a file that
// the submission marks is left written but not submitted. A message file
// that could not be written whole, or whose attachment could not, is not
// submitted either, and nothing of the submission is shown: what stands
// under its name is not this message. An IMPORT that exits with an error
// is noted for the run's last line. `recipient` is a warning's user, for
// the run's record and a dry run's file name; a report goes to the
// administrators.
//
// In a dry run IMPORT is not run: the display shown ends in " (dry run:
// not sent)", the message file and its attachment are kept in the dry
// run's directory, and the run counts it as not sent.
void SubmitMessageFile(Runtime& rt, const Settings& settings, const Submission& submission,
                       bool admin_only, std::string_view recipient = {},
                       std::string_view announcement = {});

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_SUBMIT_H_
