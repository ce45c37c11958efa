// SPDX-License-Identifier: MIT
// CHKSTAT, EXPORT, IMPORT and korvel-doveadm-test of a store reached
// through doveadm (doveadm_store.h): one program under four names, whose
// work is common/programs.h's.
#include "common/programs.h"
#include "doveadm/doveadm_store.h"

int main(int argc, char** argv) {
  return korvel::tools::RunStoreProgram(argc, argv, korvel::tools::doveadm::kDoveadmStore);
}
