// SPDX-License-Identifier: MIT
#ifndef KORVEL_CHECKS_AGE_CHECK_STEP_H_
#define KORVEL_CHECKS_AGE_CHECK_STEP_H_

#include "postoffice/user_directory.h"
#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// The step before an age check ("/M", "/T"): the check is refused, with
// three lines, when its days text reads as the number 0 (compared
// unrounded, so 0.5 passes); otherwise it is announced with the days as
// loaded (masked as the settings say), and run.
void RunMessageLogStep(Runtime& rt, const Settings& settings, UserDirectory& directory,
                       bool admin_only);
void RunTrashStep(Runtime& rt, const Settings& settings, UserDirectory& directory, bool admin_only);

}  // namespace korvel

#endif  // KORVEL_CHECKS_AGE_CHECK_STEP_H_
