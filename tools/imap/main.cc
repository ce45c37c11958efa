// SPDX-License-Identifier: MIT
// CHKSTAT, EXPORT, IMPORT and korvel-imap-test of a store that is any
// IMAP server (imap_store.h): one program under four names, whose work
// is common/programs.h's.
#include "common/programs.h"
#include "imap/imap_store.h"

int main(int argc, char** argv) {
  return korvel::tools::RunStoreProgram(argc, argv, korvel::tools::imap::kImapStore);
}
