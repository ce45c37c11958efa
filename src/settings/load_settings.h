// SPDX-License-Identifier: MIT
#ifndef KORVEL_SETTINGS_LOAD_SETTINGS_H_
#define KORVEL_SETTINGS_LOAD_SETTINGS_H_

#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// Fills `settings` for a check run with every key required: PONAME, POPATH,
// POPASS (not read when the password came with "/W"), ADMIN1 to ADMIN4,
// MAILBOXSIZELIMIT, MSGLOGDAYS, TRASHDAYS, in this order. The first key the
// file lacks ends the run with its message. MAILBOXSIZELIMIT is trimmed,
// read as a number and rounded to a 32-bit integer; a value that will not
// fit raises its error to the trap and leaves SizeLimitKb at 0. In debug
// mode the values are echoed, the password as "********".
void LoadSettings(Runtime& rt, Settings& settings, bool password_on_command_line);

// Returns when PoName, PoPath and PoPass are set and SizeLimitKb is not 0;
// otherwise writes the missing-parameters example and ends the run.
void ValidateSettings(Runtime& rt, const Settings& settings);

// "/C": fills `settings` with no key required (all read from the file, the
// password too) and shows them, the password as "********". Ends the run.
[[noreturn]] void ShowCurrentSettings(Runtime& rt, Settings& settings);

}  // namespace korvel

#endif  // KORVEL_SETTINGS_LOAD_SETTINGS_H_
