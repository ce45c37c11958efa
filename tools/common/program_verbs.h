// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_PROGRAM_VERBS_H_
#define KORVEL_TOOLS_COMMON_PROGRAM_VERBS_H_

// The verbs of programs.h, each in a file of its own: what CHKSTAT,
// EXPORT and IMPORT do over a store once it is open, IMPORT's delivery at
// the store's pace, and the test sender. Each says what went wrong through
// `say` and returns the program's exit status.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/call.h"
#include "common/store.h"

namespace korvel::tools {

int Chkstat(Store& store, const Call& call, Complaints& say);
int Export(Store& store, const Call& call, Complaints& say);
int Import(Store& store, const Call& call, const StoreKind& kind, Complaints& say);

// What IMPORT did with a message.
struct Outcome {
  std::size_t delivered = 0, held = 0;
  bool pace_kept = true;
};

// A user warning of `check` to each of `users`, each with what the store
// can tell that user after korvel's text; true for each that got it.
std::vector<bool> DeliverWarning(Store& store, const Message& message, CheckKind check,
                                 const std::vector<User>& users, Complaints& say);

// Delivers `message`, korvel's file `call.file`, to `users`: a user
// warning at the store's reminder pace (common/pace.h).
Outcome Delivered(Store& store, const Call& call, const Message& message,
                  const std::vector<User>& users, Complaints& say);

// IMPORT's exit status for `outcome` (protocol/import_status.h).
int ImportStatus(const Outcome& outcome, const Complaints& say);

// The test sender, once its arguments are known to be well formed: the
// store POSTKEEP.INI names, one warning of each check to `user`.
int TestSender(std::string_view name, std::string_view user, const StoreKind& kind);

// What a Linux user types to ask: the whole command line --help or
// --version, answered on standard output (`usage` after the name);
// korvel never passes either.
bool Answered(std::string_view name, std::string_view usage, int argc, char** argv,
              std::string_view manual);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_PROGRAM_VERBS_H_
