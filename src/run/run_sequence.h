// SPDX-License-Identifier: MIT
#ifndef KORVEL_RUN_RUN_SEQUENCE_H_
#define KORVEL_RUN_RUN_SEQUENCE_H_

#include <string_view>

#include "run/run_options.h"
#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

// The whole run: banner, deletion of CCMAIL.EXP, the command tail and its
// switches, then exactly one of the sample settings screen, the current
// settings screen, the syntax screen or a check run. However it ends, every
// channel is closed and the terminal restored. The result is the program's
// exit status: 0, as on DOS, unless the platform asks for one that tells
// (ExitStatus); a platform with a system log gets the run's summary.
int Korvel(Runtime& rt);

// Sets the flags of every switch whose text stands anywhere in the tail,
// writing the lines of "/D", "/ALL", "/T" and "/M" in that order.
void RunSwitchTests(Runtime& rt, RunOptions& options);

// The password after the first "/W": up to the first blank after it, else
// up to the first "/" after it, else to the end of the tail.
void ExtractPassword(Runtime& rt, std::string_view tail, Settings& settings);

}  // namespace korvel

#endif  // KORVEL_RUN_RUN_SEQUENCE_H_
