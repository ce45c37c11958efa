// SPDX-License-Identifier: MIT
// CHKSTAT, EXPORT, IMPORT and korvel-maildir-test of a Maildir store
// (maildir_store.h): one program under four names, whose work is
// common/programs.h's.
#include "common/programs.h"
#include "maildir/maildir_store.h"

int main(int argc, char** argv) {
  return korvel::tools::RunStoreProgram(argc, argv, korvel::tools::maildir::kMaildirStore);
}
