// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_PROGRAMS_H_
#define KORVEL_TOOLS_COMMON_PROGRAMS_H_

// CHKSTAT, EXPORT and IMPORT over any store (store.h):
//   CHKSTAT  every mailbox with its sizes, or the messages of its Message
//            Log or Trash folder and how many are older than the days
//            asked for (listing.h), to standard output. A mailbox whose
//            figures cannot be had is left out of the listing and named.
//   EXPORT   the user directory into @FILE of the working directory: for
//            each user a "Name: " line with its listed name, its address
//            and location, in code page 437 with CR LF line ends.
//   IMPORT   the message file @FILE of the working directory, with the
//            files it names, delivered to each user its "To: " lines name;
//            a name that stands for no user, or for several, gets nothing
//            and is named.
// Every program exits 0 only when it did all it was asked, else 1.

#include <string_view>

#include "common/call.h"
#include "common/store.h"

namespace korvel::tools {

// A store's one program, run as the program it was started by, on the
// store `kind` opens: what the store's main hands over. Its names are
// CHKSTAT, EXPORT and IMPORT, without regard to case and with ".EXE" or
// without, and `kind.test_sender`: a store installs one file under all
// of them (links), and the last part of `argv[0]` says which is meant.
int RunStoreProgram(int argc, char** argv, const StoreKind& kind);

// The program of `argc` and `argv` run on the store `kind` opens.
int RunProgram(Program program, int argc, char** argv, const StoreKind& kind);

// The test sender, `name USER`, run in korvel's working directory: one
// warning of each kind (size, Message Log, Trash) to USER, as korvel
// writes them (its senders, subjects and user texts, the limit and days of
// POSTKEEP.INI) with the user's real figures and what the store adds,
// whatever they are: an administrator sees what users will get before the
// first night. The store is the one POSTKEEP.INI names (PONAME, POPASS,
// POPATH); a test goes whatever the reminder pace, and is not recorded.
int RunTestSender(std::string_view name, int argc, char** argv, const StoreKind& kind);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_PROGRAMS_H_
