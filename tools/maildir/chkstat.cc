// SPDX-License-Identifier: MIT
// CHKSTAT for a Maildir store (maildir_store.h); what it does is
// common/programs.h's.
#include "common/programs.h"
#include "maildir/maildir_store.h"

int main(int argc, char** argv) {
  using namespace korvel::tools;
  return RunProgram(Program::kChkstat, argc, argv, maildir::kMaildirStore);
}
