// SPDX-License-Identifier: MIT
#include "platform/system.h"
#include "run/run_sequence.h"
#include "text/runtime.h"

// Runs Korvel over the real platform and returns its status as the exit code.
int main(int argc, char** argv) {
  korvel::SystemPlatform system(argc, argv);
  korvel::Runtime rt(system.platform());
  return korvel::Korvel(rt);
}
