// SPDX-License-Identifier: MIT
// korvel-maildir-test: the test sender of a Maildir store
// (common/programs.h's RunTestSender).
#include "common/programs.h"
#include "maildir/maildir_store.h"

int main(int argc, char** argv) {
  using namespace korvel::tools;
  return RunTestSender("korvel-maildir-test", argc, argv, maildir::kMaildirStore);
}
