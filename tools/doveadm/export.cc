// SPDX-License-Identifier: MIT
// EXPORT for a Dovecot reached through doveadm (doveadm_store.h); what it
// does is common/programs.h's.
#include "common/programs.h"
#include "doveadm/doveadm_store.h"

int main(int argc, char** argv) {
  using namespace korvel::tools;
  return RunProgram(Program::kExport, argc, argv, doveadm::kDoveadmStore);
}
