// SPDX-License-Identifier: MIT
// CHKSTAT of the demo post office (demo_store.h), the stand-in for the post
// office's own; what it does is common/programs.h's.
#include "common/programs.h"
#include "postoffice/demo_store.h"

int main(int argc, char** argv) {
  using namespace korvel::tools;
  return RunProgram(Program::kChkstat, argc, argv, postoffice::kDemoStore);
}
