// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_IMAP_IMAP_STORE_H_
#define KORVEL_TOOLS_IMAP_IMAP_STORE_H_

// A store that is any IMAP server (Cyrus, Dovecot, any IMAP4rev1 one),
// asked by an administrator or master user over IMAP (server.h) and
// delivered to by LMTP. POPATH names the directory of its settings
// (settings.h); the settings file, the secret and the administrator's
// password are read as the other host stores read theirs.
//
// The users come from the administrator's LIST of the users' hierarchy,
// a passwd-file or a command, their full names from a passwd-file, and
// are listed by the listed-name rules (common/users.h).
// CHKSTAT: a mailbox's messages and size are those of all its folders,
// from the administrator's one LIST where the server answers so (Cyrus),
// else from a session as each user; its age figures those of its Sent or
// Trash folder (SPECIAL-USE, else the first of the settings' names it
// holds), a message old by the clock `age` names. Users are asked in
// `connections` sessions at once. A server that cannot be reached, or
// refuses the administrator, makes no listing; a user whose session or
// folder cannot be had is left out, named.
// IMAP does not tell the INBOX's own users apart from its shared ones:
// nothing is listed as shared.
// IMPORT: one Internet message to each user named, by LMTP where the
// settings name a server (IGNOREQUOTA where offered), else appended to the
// INBOX as the user, or handed to the delivery command.

#include <memory>

#include "common/store.h"
#include "imap/server.h"
#include "imap/settings.h"

namespace korvel::tools::imap {

extern const StoreKind kImapStore;

// The store as kImapStore opens it once its files are read and its
// password checked: `settings` and the server it asks.
std::unique_ptr<Store> ImapStoreOver(const StoreSettings& settings, std::unique_ptr<Server> server);

}  // namespace korvel::tools::imap

#endif  // KORVEL_TOOLS_IMAP_IMAP_STORE_H_
