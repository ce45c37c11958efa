// SPDX-License-Identifier: MIT
// korvel-doveadm-test: the test sender of a doveadm store
// (common/programs.h's RunTestSender).
#include "common/programs.h"
#include "doveadm/doveadm_store.h"

int main(int argc, char** argv) {
  using namespace korvel::tools;
  return RunTestSender("korvel-doveadm-test", argc, argv, doveadm::kDoveadmStore);
}
