// SPDX-License-Identifier: MIT
#ifndef KORVEL_RUN_SCREENS_H_
#define KORVEL_RUN_SCREENS_H_

#include "text/runtime.h"

namespace korvel {

// Clears the screen and writes the banner between two red rules; leaves
// grey on black in force for everything after it.
void ShowBanner(Runtime& rt);

// The syntax screen: the banner, the switches, a key wait, and what the
// program needs. Ends the run (also when redirected input is exhausted at
// the key wait).
[[noreturn]] void ShowSyntax(Runtime& rt);

// "/P": a sample POSTKEEP.INI, below whatever the run has written so far.
// Ends the run.
[[noreturn]] void ShowSampleSettings(Runtime& rt);

}  // namespace korvel

#endif  // KORVEL_RUN_SCREENS_H_
