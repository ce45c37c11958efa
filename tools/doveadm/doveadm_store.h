// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_DOVEADM_DOVEADM_STORE_H_
#define KORVEL_TOOLS_DOVEADM_DOVEADM_STORE_H_

// A store that is any Dovecot, one host or a cluster behind a proxy,
// reached through doveadm (doveadm.h): whatever its storage (Maildir,
// mdbox, sdbox) and its userdb (passwd-file, SQL, LDAP). POPATH names the
// directory of its settings (settings.h), found whatever the case korvel
// gives it in; the settings file and the secret are read as the Maildir
// store reads its own (system/files.h).
//
// The users are the userdb's of the domain, in its order; their full
// names come from a userdb field or a passwd-file the settings name, and
// are listed by the listed-name rules (common/users.h).
// CHKSTAT: a mailbox's messages and size are those of all its folders, by
// mailbox status (the size IMAP shows, vsize: with CR LF line ends, a
// little above the bytes on the disk); its age figures those of the first
// of the `sent` or `trash` names it holds, a message old by the date it
// arrived (or, with age = saved, was saved) more than the days ago. A
// user with no folder yet is listed with nothing. A doveadm that cannot be
// reached, or answers with an error, makes no listing at all.
// IMPORT: one Internet message to each user named, saved into the INBOX
// by doveadm save (quota kept) or handed to the delivery command.

#include <memory>

#include "common/store.h"
#include "doveadm/doveadm.h"
#include "doveadm/settings.h"

namespace korvel::tools::doveadm {

extern const StoreKind kDoveadmStore;

// The store as kDoveadmStore opens it once its files are read and its
// password checked: `settings` and the doveadm it asks.
std::unique_ptr<Store> DoveadmStoreOver(const StoreSettings& settings,
                                        std::unique_ptr<Doveadm> doveadm);

}  // namespace korvel::tools::doveadm

#endif  // KORVEL_TOOLS_DOVEADM_DOVEADM_STORE_H_
