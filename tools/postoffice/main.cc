// SPDX-License-Identifier: MIT
// CHKSTAT, EXPORT and IMPORT of the demo post office (demo_store.h), the
// stand-ins for the post office's own: one program under three names,
// whose work is common/programs.h's.
#include "common/programs.h"
#include "postoffice/demo_store.h"

int main(int argc, char** argv) {
  return korvel::tools::RunStoreProgram(argc, argv, korvel::tools::postoffice::kDemoStore);
}
